/*
 * Carries the game from start-up to the title screen one stage per step() call: it follows the
 * pack manifest chain, loads fonts, reads the data files, parses and checks the rules, then waits
 * briefly for media. The current stage and the data it owns travel in step_; a handler either
 * stores the next stage there or returns a request that leaves this screen. Failures met while
 * following the chain are carried through the font stage before they are shown. When an original
 * folder is configured, the parsed base pack feeds a conversion, the result is mounted in memory,
 * and the whole sequence starts again from Begin on the new data directories.
 */
#include "kestrel/game/screens/loading.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "kestrel/check/pack.hpp"
#include "kestrel/game/assets/store.hpp"
#include "kestrel/game/context.hpp"
#include "kestrel/game/flow_event.hpp"
#include "kestrel/game/gfx/draw.hpp"
#include "kestrel/game/gfx/text.hpp"
#include "kestrel/game/save_slots.hpp"
#include "kestrel/game/screens/error.hpp"
#include "kestrel/game/screens/gallery.hpp"
#include "kestrel/game/shell/jobs.hpp"
#include "kestrel/game/store/data_dirs.hpp"
#include "kestrel/game/store/settings.hpp"
#include "kestrel/game/store/storage.hpp"
#include "kestrel/game/ui/toast.hpp"
#include "kestrel/load/base_data.hpp"
#include "kestrel/load/loader.hpp"
#include "kestrel/platform/log.hpp"
#include "kestrel/platform/platform.hpp"
#include "kestrel/text/utf8.hpp"
#include "kestrel/util/overload.hpp"

namespace kestrel::game {
namespace {

using gfx::FontKind;
using gfx::rgb;
namespace target = platform::log_target;

// Drawn directly from this constant, so the title can appear before a pack manifest has supplied a
// name.
constexpr std::string_view kProductTitle = "Vardenholm Ascendant";
constexpr std::string_view kTopManifest = "pack.toml";

// The result is glued onto a directory prefix, where a leading slash would double the separator:
// "//a/b" becomes "a/b", and a path of slashes alone becomes empty. The returned view points into
// the caller's characters, so those must outlive it.
std::string_view without_leading_slashes(std::string_view path) {
    while (path.starts_with('/'))
        path.remove_prefix(1);
    return path;
}

// Shared by the manifest and data file stages so that both report undecodable text in the same
// form.
std::string not_utf8(std::string_view path) {
    return fmt::format("{}: UTF-8 텍스트가 아닙니다", path);
}

// The bytes as text when they are UTF-8.
std::optional<std::string> utf8_text(const store::Bytes& bytes) {
    // Copies the bytes before validating them, so the returned text does not depend on the read
    // result staying alive.
    std::string text(bytes.begin(), bytes.end());
    if (!text::is_valid(text)) return std::nullopt;
    return text;
}

// Keeps the order of the chain, so index i here names the same pack as chain.packs[i].
// finish_pack_chain relies on that when it stores original_index beside these directories.
std::vector<std::string> chain_dirs(const load::PackChain& chain) {
    std::vector<std::string> dirs;
    dirs.reserve(chain.packs.size());
    for (const load::PackChainEntry& entry : chain.packs)
        dirs.push_back(entry.dir);
    return dirs;
}

// Names for the log. The switch has no default, which lets a compiler warn when a new status is
// not handled, and the return after it covers MissingSource as well as a value outside the
// enumerators.
std::string_view import_status_name(import::pack::ImportStatus status) {
    using import::pack::ImportStatus;
    switch (status) {
        case ImportStatus::Extracted:
            return "Extracted";
        case ImportStatus::Partial:
            return "Partial";
        case ImportStatus::Failed:
            return "Failed";
        case ImportStatus::Unsupported:
            return "Unsupported";
        case ImportStatus::MissingSource:
            break;
    }
    return "MissingSource";
}

// Joins the first count texts. count must not exceed texts.size(), since the end iterator is
// computed without a check; callers pass the full size or a minimum with it.
std::string joined(const std::vector<std::string>& texts, std::size_t count) {
    return fmt::format("{}",
                       fmt::join(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count), ", "));
}

}  // namespace

std::string pack_error_text(const load::PackError& error) {
    return error.display();
}

// Builds one read job per font kind, each holding an ordered list of places: the candidates
// derived from dirs come first, then the fallback packs. A font missing from the data directories
// can thus still come from a default pack.
std::vector<FontJob> font_load_jobs(const store::DataDirs& dirs, const store::DataFiles& files,
                                    std::span<const std::string> fallback_packs) {
    std::vector<FontJob> jobs;
    for (FontKind kind : {FontKind::Main, FontKind::Small}) {
        const std::string_view file = gfx::font_path(kind);
        std::vector<std::string> places;
        // Drops a place that is already listed, so no location is tried twice. The linear search
        // over a vector keeps the order of first appearance, which a set would lose.
        const auto add = [&](std::string place) {
            if (std::ranges::find(places, place) == places.end()) places.push_back(std::move(place));
        };
        for (std::string& place : store::candidate_data_paths(dirs, file))
            add(std::move(place));
        for (const std::string& pack : fallback_packs)
            add(fmt::format("{}{}", pack, file));
        jobs.push_back({kind, assets::AnyLocationRead::open(std::move(places), files)});
    }
    return jobs;
}

// Gathers what the stages use from the application, so that step() can also be driven with a
// context built in another way. The values are given by position and must follow the field order
// of LoadingContext. The last one captures app by reference, so the context must not outlive app;
// step() builds a new one for each call.
LoadingContext loading_context(ScreenContext& app) {
    return {app.data_dirs,
            app.memfs,
            app.platform().files,
            app.log(),
            app.settings,
            app.storage(),
            app.original_mode.get(),
            app.gfx,
            app.assets,
            app.toasts,
            app.game,
            app.music_job,
            app.remake_maps_pending,
            app.time,
            [&app] { app.replace_assets(); }};
}

ScreenRequest LoadingScreen::step(ScreenContext& app) {
    return step(loading_context(app));
}

// Takes the current stage out of step_ and hands it to its handler, which owns it from then on. A
// handler whose work is not finished has to put the stage back, or loading stops there.
ScreenRequest LoadingScreen::step(const LoadingContext& ctx) {
    // Busy stands in while the handler runs. It also remains when a handler returns a screen
    // request without storing a next stage, so a further call does nothing rather than repeat
    // finished work.
    LoadStep current = std::exchange(step_, {LoadStep::Busy{}});
    return std::visit(
        util::Overload{
            [&](LoadStep::Begin&) -> ScreenRequest {
                // The folder is picked only while the request is Off. After a conversion the
                // request is Mounted when Begin runs again, so the mounted pack is loaded instead
                // of being converted a second time. The gallery skips the choice altogether.
                if (std::holds_alternative<OriginalRequest::Off>(original_request_.value) && !gallery_)
                    choose_original_folder(ctx);
                // An empty chain marks this as the top manifest; read_manifest tells the top from
                // a parent by that.
                begin_manifest_read(ctx, std::nullopt, {}, std::string(kTopManifest));
                return {};
            },
            [&](LoadStep::ReadManifest& manifest) -> ScreenRequest {
                read_manifest(ctx, std::move(manifest));
                return {};
            },
            [&](LoadStep::LoadFonts& fonts) { return load_fonts(ctx, std::move(fonts)); },
            [&](LoadStep::ReadFiles& files) { return read_files(ctx, std::move(files)); },
            [&](LoadStep::ParseRules& rules) { return parse_rules(ctx, std::move(rules)); },
            [&](LoadStep::WaitMedia& wait) { return wait_media(ctx, wait); },
            [&](LoadStep::Converting& converting) { return poll_original_mode(ctx, std::move(converting)); },
            [](LoadStep::Busy&) -> ScreenRequest { return {}; },
        },
        current.value);
}

// ---- the chain ----

void LoadingScreen::begin_manifest_read(const LoadingContext& ctx, std::optional<load::PackChain> chain,
                                        TextMap texts, std::string path) {
    // path is copied here and read again for the file name before it is moved into the stage at
    // the end, so the move has to stay last.
    status_ = path;
    const std::string file = fmt::format("{}{}", ctx.data_dirs.pack_prefix, without_leading_slashes(path));
    assets::ReadSlot read =
        assets::ReadInFlight{store::open_file(file, assets::data_files(ctx.files, ctx.memfs))};
    // The path is stored as given, with any leading slash, because it later becomes the key of
    // this text in the map; only the name used to open the file is stripped.
    step_ = {LoadStep::ReadManifest{std::move(read), std::move(path), std::move(chain), std::move(texts)}};
}

// Handles one manifest per round. For a pack that extends a second which extends a third, the
// first round starts the chain, the next two each supply a parent, and every round but the last
// opens the following manifest through begin_manifest_read.
void LoadingScreen::read_manifest(const LoadingContext& ctx, LoadStep::ReadManifest manifest) {
    const store::ReadResult* result = assets::poll_read_slot(manifest.read);
    if (result == nullptr) {
        // The read is still running, so the stage goes back unchanged and is polled again on the
        // next step.
        step_ = {std::move(manifest)};
        return;
    }
    std::optional<std::string> text;
    std::string error;
    // A failed read and text that is not UTF-8 both leave text empty with error filled, so one
    // branch below reports either.
    if (!*result) {
        error = result->error();
    } else if (text = utf8_text(**result); !text) {
        error = not_utf8(manifest.path);
    }

    std::optional<load::PackChain>& chain = manifest.chain;
    if (!text) {
        // With no chain yet, the top manifest itself was unreadable and no pack directory is
        // known. Otherwise a parent failed, and the directories collected so far are passed on so
        // that fonts can still be searched for in them.
        if (!chain) {
            pack_chain_failed(ctx, {}, "데이터 팩을 찾을 수 없습니다", std::move(error));
        } else {
            pack_chain_failed(ctx, chain_dirs(*chain), "데이터 팩 오류",
                              pack_error_text(load::parent_manifest_unreadable(*chain, error)));
        }
        return;
    }
    if (!chain) {
        auto started = load::start_pack_chain(*text);
        if (!started) {
            pack_chain_failed(ctx, {}, "데이터 팩 오류", pack_error_text(started.error()));
            return;
        }
        chain = std::move(*started);
    } else if (auto provided = load::provide_parent_manifest(*chain, *text); !provided) {
        pack_chain_failed(ctx, chain_dirs(*chain), "데이터 팩 오류", pack_error_text(provided.error()));
        return;
    }

    // Manifest texts are kept because the loader later reads from this map and not from disk. The
    // move empties text, so the chain has to be started or extended first.
    manifest.texts.insert_or_assign(manifest.path, std::move(*text));
    if (chain->pending_parent) {
        // A parent whose path cannot be formed stays pending; the rules listing then reports the chain as
        // incomplete.
        std::string next = load::resolve_pack_path(*chain->pending_parent, kTopManifest);
        if (!next.empty()) {
            begin_manifest_read(ctx, std::move(chain), std::move(manifest.texts), std::move(next));
            return;
        }
    }
    finish_pack_chain(ctx, std::move(*chain), std::move(manifest.texts));
}

// The gallery can open without a pack chain, so there the failure is just logged. Otherwise the
// message is carried as an outcome through the font stage and shown once that is done.
void LoadingScreen::pack_chain_failed(const LoadingContext& ctx, std::vector<std::string> pack_dirs,
                                      std::string title, std::string message) {
    if (gallery_) {
        ctx.log.warning(target::kLoading, fmt::format("gallery: pack chain unavailable: {}", message));
        start_font_step(ctx, std::move(pack_dirs), {ChainOutcome::ShowGallery{}});
        return;
    }
    start_font_step(ctx, std::move(pack_dirs),
                    {ChainOutcome::ChainFailed{std::move(title), {std::move(message)}}});
}

void LoadingScreen::finish_pack_chain(const LoadingContext& ctx, load::PackChain chain, TextMap texts) {
    // A reference into chain, still read for the status line further down, so chain must stay in
    // place until then.
    const pack::PackManifest& top = chain.packs.front().manifest;
    ctx.log.info(target::kLoading, fmt::format("pack {} {} ({})", top.id, top.version, top.name));
    for (std::size_t i = 1; i < chain.packs.size(); ++i) {
        const load::PackChainEntry& entry = chain.packs[i];
        ctx.log.info(target::kLoading, fmt::format("  extends {}: {} {} ({})", entry.dir, entry.manifest.id,
                                                   entry.manifest.version, entry.manifest.name));
    }

    std::vector<std::string> pack_dirs = chain_dirs(chain);
    // Works on a copy so that the new directories can be compared with the current ones before
    // anything is replaced.
    store::DataDirs dirs = ctx.data_dirs;
    dirs.chain_dirs = pack_dirs;
    // Cleared first because the copied index may belong to an earlier chain. The first pack whose
    // id is "original" wins; with none, the index stays empty.
    dirs.original_index.reset();
    for (std::size_t i = 0; i < chain.packs.size(); ++i) {
        if (chain.packs[i].manifest.id == "original") {
            dirs.original_index = i;
            break;
        }
    }
    // The same places keep the store and whatever it has loaded.
    if (dirs != ctx.data_dirs) {
        ctx.data_dirs = std::move(dirs);
        ctx.replace_assets();
    }

    // The gallery keeps this outcome and reads no rules files. For the game it is overwritten
    // below in both branches, by a failure or by the list of files to read.
    ChainOutcome outcome{ChainOutcome::ShowGallery{}};
    if (!gallery_) {
        auto files = load::read_rules_files(chain);
        if (!files) {
            outcome = {ChainOutcome::ChainFailed{"데이터 팩 오류", {pack_error_text(files.error())}}};
        } else {
            status_ = top.name;
            std::vector<std::string> paths;
            // Data files get their keys from the same resolve_pack_path as parent manifests, so
            // both kinds of text can share one map for the loader.
            for (const load::PackFileRef& ref : load::list_pack_files(*files))
                paths.push_back(load::resolve_pack_path(ref.dir, ref.path));
            outcome = {ChainOutcome::PackFiles{std::move(paths), std::move(texts)}};
        }
    }
    start_font_step(ctx, std::move(pack_dirs), std::move(outcome));
}

// ---- fonts ----

void LoadingScreen::start_font_step(const LoadingContext& ctx, std::vector<std::string> pack_dirs,
                                    ChainOutcome outcome) {
    status_ = "글꼴";
    progress_ = 0.05f;
    // The directories go into a copy because a broken chain never reaches the point where
    // finish_pack_chain updates ctx.data_dirs. The copy lets the font search use the packs found
    // so far without changing the application's state.
    store::DataDirs dirs = ctx.data_dirs;
    dirs.chain_dirs = std::move(pack_dirs);
    std::vector<std::string> fallbacks;
    for (const std::filesystem::path& dir : store::default_pack_dirs())
        fallbacks.push_back(store::dir_prefix(dir));
    std::vector<FontJob> jobs = font_load_jobs(dirs, assets::data_files(ctx.files, ctx.memfs), fallbacks);
    step_ = {LoadStep::LoadFonts{std::move(jobs), {}, std::move(outcome), std::move(dirs)}};
}

ScreenRequest LoadingScreen::load_fonts(const LoadingContext& ctx, LoadStep::LoadFonts fonts) {
    const store::DataFiles files = assets::data_files(ctx.files, ctx.memfs);
    // Polls every unfinished job on each step. The index advances only past a job that is still
    // running; after an erase the next job has moved into slot i, and advancing would skip it.
    for (std::size_t i = 0; i < fonts.jobs.size();) {
        std::optional<store::ReadResult> result = assets::poll_read_any_location(fonts.jobs[i].read, files);
        if (!result) {
            ++i;
            continue;
        }
        fonts.results.push_back({fonts.jobs[i].slot, std::move(*result)});
        fonts.jobs.erase(fonts.jobs.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!fonts.jobs.empty()) {
        step_ = {std::move(fonts)};
        return {};
    }

    // The error list may already hold entries, for instance when fonts are loaded again after a
    // conversion. Remembering its length limits the toast to failures added by this pass.
    const std::size_t errors_before = ctx.gfx.font_errors().size();
    for (FontResult& font : fonts.results)
        gfx::load_fonts(ctx.gfx, font.slot, std::move(font.result));
    // Set even when a font failed. From here on draw() writes text, and nothing in this screen
    // sets the flag back, so the text stays visible through a conversion and the reload after it.
    fonts_ready_ = true;
    progress_ = 0.1f;
    const std::vector<std::string>& errors = ctx.gfx.font_errors();
    if (errors.size() > errors_before) {
        std::vector<std::string> failures(errors.begin() + static_cast<std::ptrdiff_t>(errors_before),
                                          errors.end());
        ctx.toasts.push(fmt::format("글꼴을 불러오지 못했습니다: {} (기본 글꼴로 표시합니다)",
                                    joined(failures, failures.size())));
    }
    // Requested before the outcome is examined, so an error screen or the gallery has its
    // interface sounds on the way too. The returned values are not needed here.
    for (std::string_view cue : kUiCues)
        static_cast<void>(ctx.assets.request_sound(fmt::format("sfx/{}", cue)));

    if (auto* failed = std::get_if<ChainOutcome::ChainFailed>(&fonts.outcome.value))
        return show_loading_failure(ctx, failed->title, std::move(failed->lines));
    if (std::holds_alternative<ChainOutcome::ShowGallery>(fonts.outcome.value))
        return replace_with_gallery_screen(std::make_unique<GalleryScreen>());
    // std::get would throw on another alternative; the two checks above have already returned for
    // those.
    auto& pack_files = std::get<ChainOutcome::PackFiles>(fonts.outcome.value);
    progress_ = 0.15f;
    assets::NamedReads reads = assets::open_named_files(ctx.data_dirs.pack_prefix, pack_files.paths, files);
    step_ = {LoadStep::ReadFiles{std::move(reads), std::move(pack_files.texts)}};
    return {};
}

// ---- the data files and the pack ----

ScreenRequest LoadingScreen::read_files(const LoadingContext& ctx, LoadStep::ReadFiles files) {
    const bool done = assets::poll_named_reads(files.reads);
    // At least 1, so that an empty file list does not divide zero by zero.
    const auto total = static_cast<float>(std::max<std::size_t>(files.reads.total, 1));
    // Reading covers the bar from 0.15 to 0.75: with 5 of 20 files finished it stands at 0.15 +
    // 0.6 * 0.25 = 0.30.
    progress_ = 0.15f + 0.6f * static_cast<float>(files.reads.results.size()) / total;
    if (!done) {
        status_ = files.reads.pending.front().first;
        step_ = {std::move(files)};
        return {};
    }
    // Collects a line for every bad file before giving up, so the player sees all of them at once
    // and not just the first.
    std::vector<std::string> lines;
    for (auto& [path, result] : files.reads.results) {
        if (!result) {
            lines.push_back(fmt::format("{}: {}", path, result.error()));
        } else if (std::optional<std::string> text = utf8_text(*result)) {
            files.texts.insert_or_assign(path, std::move(*text));
        } else {
            lines.push_back(not_utf8(path));
        }
    }
    if (!lines.empty())
        return show_loading_failure(ctx, "데이터 팩 파일을 읽을 수 없습니다", std::move(lines));
    status_ = "규칙 해석";
    progress_ = 0.8f;
    step_ = {LoadStep::ParseRules{std::move(files.texts)}};
    return {};
}

// Parses and checks the whole pack in one call. A base pack meant for conversion leaves early for
// start_original_mode; any other goes on to set the canvas, migrate saves and become ctx.game.
ScreenRequest LoadingScreen::parse_rules(const LoadingContext& ctx, LoadStep::ParseRules rules) {
    // Whatever a pack makes the loader or the checker throw (running out of memory on a huge table, say)
    // is the pack's error, shown like the others, not a crash of the game.
    std::optional<std::expected<load::LoadedPack, load::PackError>> loaded;
    std::vector<check::Diagnostic> diagnostics;
    try {
        // The optional exists so the result can be assigned inside the try and used after it.
        // *loaded is the expected value, and **loaded is the pack within it. A loader set on the
        // screen takes the place of load::load_pack.
        loaded = (loader_ != nullptr ? loader_ : &load::load_pack)(load::memory_reader(rules.texts));
        if (*loaded) diagnostics = check::check_pack(**loaded);
    } catch (...) {
        const std::string what = shell::panic_text(std::current_exception());
        ctx.log.error(target::kLoading, fmt::format("loading crashed: {}", what));
        return show_loading_failure(ctx, "데이터 팩 오류", {fmt::format("loading crashed: {}", what)});
    }
    if (!*loaded) return show_loading_failure(ctx, "데이터 팩 오류", {pack_error_text(loaded->error())});

    std::vector<std::string> errors;
    for (const check::Diagnostic& d : diagnostics) {
        const std::string line = fmt::format("{}: {}", d.subject, d.message);
        // Warnings go to the log and do not stop loading; any other severity blocks the pack.
        if (d.severity == check::Severity::Warning) {
            ctx.log.warning(target::kLoading, fmt::format("pack: {}", line));
        } else {
            errors.push_back(line);
        }
    }
    if (!errors.empty()) {
        // Caps the list on the screen: with five errors more than kShownCheckErrors, the first
        // kShownCheckErrors remain and one last line reports the 5 left out. The errors dropped
        // here do not reach the log either.
        const std::size_t left_out =
            errors.size() > kShownCheckErrors ? errors.size() - kShownCheckErrors : 0;
        errors.resize(errors.size() - left_out);
        if (left_out > 0) errors.push_back(fmt::format("… 외 {}건", left_out));
        return show_loading_failure(ctx, "데이터 팩 검증 실패", std::move(errors));
    }
    // Leaves before the canvas, the saves or ctx.game are touched. The base pack is merely input
    // for the conversion, and those steps happen on the second pass, for the mounted pack.
    if (const auto* original = std::get_if<OriginalRequest::Folder>(&original_request_.value)) {
        const std::string folder = original->folder;
        return start_original_mode(ctx, **loaded, folder);
    }

    const pack::SizePair canvas = (*loaded)->manifest.presentation.canvas;
    ctx.gfx.canvas().set_size(static_cast<float>(canvas[0]), static_cast<float>(canvas[1]));
    // A failed migration costs the player older saves in this run but does not block the game, so
    // it is logged and shown as a toast. A count of zero passes silently.
    if (auto moved = migrate_legacy_saves(ctx.storage, (*loaded)->manifest.id); !moved) {
        const std::string e = moved.error().text();
        ctx.log.error(target::kLoading, fmt::format("save migration failed: {}", e));
        ctx.toasts.push(fmt::format("이전 기록을 옮기지 못했습니다: {}", e));
    } else if (*moved > 0) {
        ctx.log.info(target::kLoading, fmt::format("moved {} saves to per-pack slots", *moved));
    }
    // Checked only when no conversion was requested; a pack just converted and mounted in this run
    // does not need the reminder to convert again.
    if (std::holds_alternative<OriginalRequest::Off>(original_request_.value))
        check_converted_packs({*ctx.original_mode, ctx.data_dirs.pack_prefix, ctx.log, ctx.toasts},
                              ctx.data_dirs.chain_dirs);
    // Moves the pack out of loaded, so every use of its manifest has to come before this line.
    // From here the pack is shared as const.
    ctx.game = std::make_shared<const load::LoadedPack>(std::move(**loaded));

    static_cast<void>(ctx.assets.request_sound("bgm/title"));
    for (std::string_view cue : kPreloadCues)
        static_cast<void>(ctx.assets.request_sound(fmt::format("sfx/{}", cue)));
    const std::string pictures[] = {"ui/title", "ui/logo"};
    ctx.assets.preload(pictures);

    status_ = "음악·그림";
    progress_ = 0.9f;
    step_ = {LoadStep::WaitMedia{ctx.time}};
    return {};
}

// Waits until the asset queue is empty or kMediaWaitSeconds have passed since parsing ended, and
// goes to the title in both cases. Missing or late media cause toasts, never an error screen.
ScreenRequest LoadingScreen::wait_media(const LoadingContext& ctx, LoadStep::WaitMedia wait) {
    const bool pending = ctx.assets.queued_jobs() > 0;
    if (pending && ctx.time - wait.started < kMediaWaitSeconds) {
        step_ = {wait};
        return {};
    }
    const std::vector<std::string> failed = ctx.assets.take_failed();
    if (!failed.empty()) {
        const std::size_t n = failed.size();
        ctx.log.warning(target::kLoading, fmt::format("media: {} files failed before the game started", n));
        // Names at most three files: with five failures the toast lists the first three and adds
        // that 2 more are missing.
        std::string shown = joined(failed, std::min<std::size_t>(n, 3));
        if (n > 3) shown += fmt::format(" 외 {}개", n - 3);
        ctx.toasts.push(
            fmt::format("불러오지 못한 파일이 있습니다: {} (기본 그림·소리로 표시합니다)", shown));
    }
    if (pending) {
        ctx.log.warning(target::kLoading,
                        fmt::format("media: still loading after {}s, starting anyway", kMediaWaitSeconds));
        ctx.toasts.push("음악·그림을 아직 불러오는 중입니다. 게임은 계속 진행됩니다.");
    }
    progress_ = 1.0f;
    return flow_request({FlowEvent::ToTitle{}});
}

ScreenRequest LoadingScreen::show_loading_failure(const LoadingContext& ctx, const std::string& title,
                                                  std::vector<std::string> lines) {
    // Logs before the help text is added, so the log holds the errors themselves without the
    // advice meant for the player.
    for (const std::string& line : lines)
        ctx.log.error(target::kLoading, fmt::format("{}: {}", title, line));
    // The failing pack is the converted one, so the original mode error screen is used; advice
    // about where the data directory lies would not help here.
    if (std::holds_alternative<OriginalRequest::Mounted>(original_request_.value)) {
        lines.insert(
            lines.begin(),
            {"원작에서 변환한 팩을 불러오지 못했습니다. 기본 팩으로 계속하거나 다른 폴더를 고를 수 있습니다.",
             ""});
        return replace_request(ErrorScreen::for_original_mode(title, std::move(lines)));
    }
    const store::DataDirs& dirs = ctx.data_dirs;
    lines.push_back(fmt::format("데이터 위치: {}", dirs.pack_display));
    if (dirs.searched.size() > 1)
        lines.push_back(fmt::format("찾아본 위치: {}", fmt::join(dirs.searched, ", ")));
    lines.push_back(fmt::format("--data <폴더> 옵션이나 {} 환경 변수로 데이터 팩 위치를 지정할 수 있습니다.",
                                "VARDENHOLM_DATA"));
    return replace_request(ErrorScreen::for_loading(title, std::move(lines), gallery_));
}

// ---- original mode ----

void LoadingScreen::choose_original_folder(const LoadingContext& ctx) {
    // A data directory chosen for this run plays that pack alone.
    if (ctx.data_dirs.chosen_by_player || !ctx.settings.original_mode || !ctx.settings.original_dir) return;
    original_request_ = {OriginalRequest::Folder{*ctx.settings.original_dir}};
}

// Probes the folder, finds a place for the converted pack, then starts the worker. Each problem
// found on the way returns an error screen, so nothing has been mounted or replaced by then.
ScreenRequest LoadingScreen::start_original_mode(const LoadingContext& ctx, const load::LoadedPack& base,
                                                 const std::string& folder) {
    const original::ProbeResult probe = ctx.original_mode->probe_original_folder(folder);
    // Stays null when the folder is unreadable, which is how the code below picks the title and
    // decides whether there are findings to list.
    const auto* unsupported = std::get_if<original::ProbeResult::Unsupported>(&probe.value);
    if (unsupported != nullptr || std::holds_alternative<original::ProbeResult::Unreadable>(probe.value)) {
        std::vector<std::string> lines{
            fmt::format("원작 폴더: {}", folder), original::original_check_message(probe),
            "폴더가 옮겨졌거나 지워졌다면 다시 골라 주세요. 기본 팩으로는 계속 플레이할 수 있습니다."};
        if (unsupported != nullptr && !unsupported->identification.evidence.empty()) {
            lines.emplace_back();
            for (const std::string& finding : unsupported->identification.evidence)
                lines.push_back(fmt::format("- {}", finding));
        }
        for (const std::string& line : lines)
            ctx.log.error(target::kLoading, fmt::format("original mode: {}", line));
        return replace_request(ErrorScreen::for_original_mode(
            unsupported != nullptr ? "원작 폴더를 쓸 수 없습니다" : "원작 폴더를 찾을 수 없습니다",
            std::move(lines)));
    }

    auto place =
        ctx.data_dirs.for_original_pack("original", fmt::format("원작 모드 (메모리 변환: {})", folder));
    // Empty when no place can be formed for the converted pack; conversion is then not started,
    // since its result could not be mounted.
    if (!place) {
        return replace_request(ErrorScreen::for_original_mode(
            "원작 모드를 시작할 수 없습니다",
            {fmt::format(fmt::runtime(store::kNoPlaceForOriginalPack), ctx.data_dirs.pack_display)}));
    }
    ctx.log.info(target::kLoading, fmt::format("original mode: converting {} ({})", folder,
                                               original::original_check_message(probe)));
    // base is still owned by parse_rules and ends with that call, so the worker is given the game
    // data assembled here and not the pack itself. place->first is kept in the stage and becomes
    // the data directories once the conversion succeeds.
    original::OriginalModeInput input{load::assemble_game_data(base, place->second, 255), ctx.settings.art};
    status_ = "원작 변환";
    progress_ = 0;
    original::OriginalModeJob job = ctx.original_mode->spawn_original_mode_worker(folder, std::move(input));
    step_ = {LoadStep::Converting{std::move(job), std::move(place->first)}};
    return {};
}

ScreenRequest LoadingScreen::poll_original_mode(const LoadingContext& ctx, LoadStep::Converting converting) {
    std::optional<original::ConversionOutcome> outcome = converting.job.poll_result();
    if (!outcome) {
        // The step count is capped at kConversionSteps, so the fraction never exceeds 1.
        progress_ = static_cast<float>(std::min(converting.job.progress(), kConversionSteps)) /
                    static_cast<float>(kConversionSteps);
        step_ = {std::move(converting)};
        return {};
    }
    // The folder has to be taken from the job on success and on failure alike, since both the
    // messages and the music worker need it.
    const std::string folder = converting.job.install();
    if (!*outcome) {
        ctx.log.error(target::kLoading, fmt::format("original mode: {}: {}", folder, outcome->error()));
        return replace_request(ErrorScreen::for_original_mode(
            "원작 변환 실패",
            {fmt::format("원작 폴더: {}", folder),
             "원작 파일을 변환하지 못했습니다. 파일이 손상되었거나 다른 판본일 수 있습니다.", "",
             std::move(outcome->error())}));
    }
    mount_converted_pack(ctx, folder, std::move(**outcome), std::move(converting.dirs));
    // Marks the restart: Begin will not choose the folder again, parse_rules will not convert
    // again, and a failure is reported as one of the converted pack.
    original_request_ = {OriginalRequest::Mounted{}};
    progress_ = 0;
    step_ = {LoadStep::Begin{}};
    return {};
}

// Reports what was converted, then makes the pack current: its files go into the memory file
// system before the directories and the asset store are switched, so that reads from the new place
// can find them.
void LoadingScreen::mount_converted_pack(const LoadingContext& ctx, const std::string& folder,
                                         original::ConvertedPack pack, store::DataDirs dirs) {
    using import::pack::ImportStatus;
    std::vector<std::string> unconverted;
    for (const auto& [key, item] : pack.report) {
        ctx.log.info(target::kLoading, fmt::format("original mode: {} {}: {}", key,
                                                   import_status_name(item.status), item.summary));
        for (const std::string& note : item.notes)
            ctx.log.warning(target::kLoading, fmt::format("original mode: {}: {}", key, note));
        const bool missed = item.status == ImportStatus::Partial || item.status == ImportStatus::Failed;
        const bool skipped =
            item.status == ImportStatus::Unsupported || item.status == ImportStatus::MissingSource;
        // A partial or failed item is always mentioned to the player. An unsupported or
        // source-less one is mentioned only if it was requested; otherwise it appears in the log
        // alone.
        if (missed || (skipped && item.requested)) unconverted.push_back(key);
    }
    if (!unconverted.empty())
        ctx.toasts.push(fmt::format("원작에서 일부를 변환하지 못해 기본 팩 그림을 씁니다: {}",
                                    joined(unconverted, unconverted.size())));

    const std::string root = store::normalize_path(dirs.pack_prefix);
    ctx.log.info(target::kLoading,
                 fmt::format("original mode: {} files mounted at {}", pack.files.size(), root));
    // Pending when the conversion produced no file under gfx/remake/maps/. This has to be worked
    // out before pack.files is moved into the memory file system below.
    ctx.remake_maps_pending = std::ranges::none_of(
        pack.files, [](const auto& file) { return file.first.starts_with("gfx/remake/maps/"); });
    ctx.memfs.install(root, std::move(pack.files));

    ctx.data_dirs = std::move(dirs);
    ctx.replace_assets();

    // The old job's worker is told to stop before the new one starts.
    ctx.music_job.reset();
    ctx.music_job = ctx.original_mode->spawn_original_music_worker(folder, 0);
}

// Looks in each directory of the chain for a converted pack with a problem and asks the player to
// convert it again. It only warns; loading continues with the pack as it is.
void check_converted_packs(const ConvertedPackCheck& check, const std::vector<std::string>& chain_dirs) {
    for (const std::string& dir : chain_dirs) {
        std::optional<original::ConvertedPackProblem> problem =
            check.original_mode.find_original_pack_at(check.pack_dir, dir);
        if (!problem) continue;
        check.log.warning(target::kLoading,
                          fmt::format("original pack {}: {}", problem->dir, problem->message));
        check.toasts.push(
            fmt::format("원작 팩을 다시 변환하세요 (kestrel-tools original pack): {}", problem->dir));
    }
}

// ---- drawing ----

void LoadingScreen::draw(ScreenContext& app) {
    draw(app.gfx, app.time);
}

// Draws the bar and the ring of dots without needing fonts, so the screen shows movement from its
// first frame; text joins once load_fonts has finished.
void LoadingScreen::draw(gfx::Gfx& gfx, double time) {
    platform::Renderer& r = gfx.renderer();
    const platform::Size view = gfx.canvas().screen_size();
    const float w = view.w;
    const float h = view.h;
    r.clear(rgb(10, 13, 28));

    // The centre line and the left edge are rounded so that the bar's one-pixel borders fall on
    // whole pixels even when the view has an odd size.
    const float cy = std::round(h * 0.5f);
    const float bx = std::round((w - 200) * 0.5f);
    const float y = cy + 35;
    const gfx::Color edge = rgb(141, 155, 216);
    const gfx::Color gold = rgb(245, 208, 106);
    // The frame is 200 by 6 with one-pixel edges. The side edges are 4 high because the top and
    // bottom rows already cover the corners, which leaves 198 by 4 for the fill.
    r.fill_rect({bx, y, 200, 6}, rgb(11, 15, 36));
    r.fill_rect({bx, y, 200, 1}, edge);
    r.fill_rect({bx, y + 5, 200, 1}, edge);
    r.fill_rect({bx, y + 1, 1, 4}, edge);
    r.fill_rect({bx + 199, y + 1, 1, 4}, edge);
    // Whole pixels of the bar, so that it grows on the canvas grid.
    r.fill_rect({bx + 1, y + 1, std::round(std::clamp(progress_, 0.0f, 1.0f) * 198), 4}, gold);

    // The lit dot moves eight times a second, one full turn per second: at time 1.3, floor(10.4)
    // is 10, and 10 modulo 8 lights dot 2.
    const auto lit = static_cast<int>(std::fmod(std::floor(8 * time), 8.0));
    for (int k = 0; k < 8; ++k) {
        const double angle = k * std::numbers::pi / 4;
        const platform::Point centre{w * 0.5f + static_cast<float>(8 * std::cos(angle)),
                                     cy + 10 + static_cast<float>(8 * std::sin(angle))};
        gfx::fill_circle(r, centre, 1.5f, gfx::with_alpha(gold, k == lit ? 1.0f : 0.25f), 20);
    }

    if (!fonts_ready_) return;
    gfx.draw_text_aligned(kProductTitle, 0, cy - 39, w, gfx::Align::Center,
                          {gfx::Color{0, 0, 0, 0.7f}, gold, FontKind::Main, 2});
    gfx.draw_text_aligned(fmt::format("불러오는 중… {}", status_), 0, cy + 47, w, gfx::Align::Center,
                          {std::nullopt, rgb(169, 176, 212), FontKind::Small, 1});
}

}  // namespace kestrel::game
