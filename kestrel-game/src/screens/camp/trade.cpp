/*
 * Carries out shop trades in two steps that share pending_trade. open_trade checks the chosen row
 * and stores a quantity dialog with its limit and unit price; update_trade then feeds that dialog
 * input until it is answered. When the player accepts, the pieces are traded one by one through
 * the campaign, the outcome is reported by toast, and the rows are rebuilt.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "kestrel/campaign/state.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/screens/camp/checks.hpp"
#include "kestrel/game/screens/camp/rows.hpp"
#include "kestrel/game/ui/josa.hpp"
#include "kestrel/load/loaded_pack.hpp"
#include "kestrel/util/saturate.hpp"

namespace kestrel::game::camp {
namespace {

using campaign::CampError;

// How far the gold moved, whatever the two amounts are.
std::int64_t gold_moved(std::int64_t before, std::int64_t after) {
    // Subtracting as unsigned avoids signed overflow when the amounts lie far apart, such as the
    // lowest and highest 64-bit values. The result is then capped to fit the signed type. From 500
    // to 200 gives 300.
    const auto a = static_cast<std::uint64_t>(before);
    const auto b = static_cast<std::uint64_t>(after);
    const std::uint64_t distance = after >= before ? b - a : a - b;
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(distance, std::numeric_limits<std::int64_t>::max()));
}

// Needs a pack to word the error, so callers check ctx.pack first.
void refuse(const ShopContext& ctx, const CampError& error) {
    ctx.cues.play_cue("error");
    ui::push_toast(ctx.toasts, camp_error_text(*ctx.pack, error));
}

// The dialog's second line for a sale: the price of one piece, or a warning when one more piece already
// lifts the gold over the cap, where the excess is lost.
std::string sale_detail(std::int64_t gold, std::int64_t half, std::int64_t cap) {
    // The saturating sum can't wrap for a huge amount of gold, and a negative cap counts as 0.
    // With a cap of 9999 and half = 25, 9974 gold still gets the price line and 9975 gets the
    // warning.
    if (util::sat_add(gold, half) <= std::max<std::int64_t>(cap, 0))
        return fmt::format("한 개 {} (정가의 절반)", gfx::format_grouped(half));
    const std::string limit = fmt::format("상한 {}", gfx::format_grouped(cap));
    return fmt::format("군자금 {} 넘는 금액은 사라집니다",
                       ui::with_particle(limit, ui::ParticleKind::Object));
}

}  // namespace

CampData ShopContext::data() const {
    return {pack, campaign, gfx.canvas().screen_size()};
}

void CampShopState::open_trade(const ShopContext& ctx, std::uint64_t row) {
    // A row outside the list or an id unknown to the pack opens nothing and gives no message.
    if (ctx.pack == nullptr || ctx.campaign == nullptr || row >= row_items.size()) return;
    const std::string& id = row_items[row];
    const pack::ItemDef* item = ctx.pack->find_item(id);
    if (item == nullptr) return;
    const std::int64_t gold = ctx.campaign->gold;
    const std::int64_t price = item->price;

    if (tab == ShopTab::Buy) {
        // A row priced 0 is disabled; should it be confirmed anyway, the item is simply not sold here.
        if (price == 0) return refuse(ctx, {CampError::NotForSale{id}});
        // Past this test a positive price fits at least once, so the dialog's limit is 1 or more.
        if (gold < price) return refuse(ctx, {CampError::NotEnoughGold{price, gold}});
        // The minimum is taken in 64 bits before narrowing, so a large quotient is not cut off:
        // 1000 gold at 300 gives 3.
        const auto most = static_cast<std::uint32_t>(std::min<std::int64_t>(gold / price, kMostPerTrade));
        pending_trade = ShopTrade{
            id, ui::QuantityDialog::create(
                    ctx.gfx, fmt::format("{} 사기", ui::with_particle(item->name, ui::ParticleKind::Object)),
                    fmt::format("한 개 {}", gfx::format_grouped(price)), static_cast<std::uint64_t>(price),
                    most, "합계", "구입")};
        return;
    }

    if (price == 0) return refuse(ctx, {CampError::CannotSell{id}});
    // Rounds down, as the detail panel does, so a price of 25 sells for 12.
    const std::int64_t half = price / 2;
    const std::uint32_t most = std::min<std::uint32_t>(ctx.campaign->item_count(id), kMostPerTrade);
    pending_trade = ShopTrade{
        id, ui::QuantityDialog::create(
                ctx.gfx, fmt::format("{} 팔기", ui::with_particle(item->name, ui::ParticleKind::Object)),
                sale_detail(gold, half, ctx.pack->rules.gold_cap), static_cast<std::uint64_t>(half), most,
                "매각액", "매각")};
}

// Returns false only when no trade is pending. True tells the caller that the dialog had this
// update, even if it is still open.
bool CampShopState::update_trade(const ShopContext& ctx, Input& input, const platform::KeySet& keys) {
    if (!pending_trade) return false;
    const ui::Answer answer = pending_trade->dialog.update(input, keys, ctx.cues);
    if (answer == ui::Answer::Nothing) return true;
    // Empties pending_trade while keeping the trade in a local, so the dialog is closed whatever
    // the answer and however the trades below turn out.
    const ShopTrade trade = *std::exchange(pending_trade, std::nullopt);
    if (answer != ui::Answer::First || ctx.pack == nullptr || ctx.campaign == nullptr) return true;

    campaign::CampaignState& state = *ctx.campaign;
    const std::int64_t before = state.gold;
    std::uint32_t done = 0;
    std::optional<CampError> refusal;
    // One piece per call, stopping at the first refusal and keeping what went through. If 5 are
    // asked for and the third is refused, done is 2 and both toasts below appear.
    while (done < trade.dialog.quantity) {
        auto traded = tab == ShopTab::Buy ? state.buy_item(*ctx.pack, trade.item)
                                          : state.sell_item(*ctx.pack, trade.item);
        if (!traded) {
            refusal = std::move(traded.error());
            break;
        }
        ++done;
    }
    if (done > 0) {
        const pack::ItemDef* item = ctx.pack->find_item(trade.item);
        const std::string& name = item != nullptr ? item->name : trade.item;
        // Taken from the gold itself rather than price times count, so a sale that runs into the
        // cap reports what was really gained.
        const std::string gold = gfx::format_grouped(gold_moved(before, state.gold));
        ctx.cues.play_cue("treasure");
        ui::push_toast(ctx.toasts, tab == ShopTab::Buy
                                       ? fmt::format("{} {}개를 {}에 샀습니다.", name, done, gold)
                                       : fmt::format("{} {}개를 {}에 팔았습니다.", name, done, gold));
    }
    if (refusal) refuse(ctx, *refusal);
    // Needed after a partial or refused trade too, since gold and item counts may have changed.
    rebuild_rows(ctx.data());
    return true;
}

}  // namespace kestrel::game::camp
