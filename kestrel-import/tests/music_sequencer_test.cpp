/*
 * Steps the song sequencer one clock at a time and compares its register writes and track state
 * with values worked out from the song's bytes. Tracks read their events at ticks, while slides
 * and LFOs move at effects frames, so the helpers run up to a tick or watch the frame counter.
 * Writes stay queued until they are cleared, and a new sequencer already holds the chip's set-up,
 * so a test of exact writes has to empty the queue first. Other tests feed cut tables, missing
 * operands and random bytes.
 */
#include "kestrel/import/music/sequencer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kestrel/import/music/song_assembler.hpp"

namespace kestrel::import::music {

// Lets GoogleTest show a write in a failed comparison. It stands outside the unnamed namespace so
// that lookup by argument type can find it. The conversions to int matter, as a std::uint8_t would
// print as a character.
std::ostream& operator<<(std::ostream& os, const RegisterWrite& w) {
    return os << std::hex << "(" << int{w.reg} << ", " << int{w.value} << ")" << std::dec;
}

namespace {
namespace KESTREL_UNITY_ID {

using assembler::Bytes;
using assembler::Instrument;
using assembler::SongBuilder;
using W = RegisterWrite;

SongSequencer make(const Bytes& song) {
    auto seq = SongSequencer::create(song);
    if (!seq) ADD_FAILURE() << seq.error();
    return std::move(*seq);
}

// The writes queued by the clocks up to and including the one that makes tick `tick`.
std::vector<W> until_tick(SongSequencer& seq, std::uint32_t tick) {
    std::vector<W> writes;
    // The tick is counted from the start of the song, and one already reached gives an empty list
    // without a clock. Writes queued before the call come out first, such as the set-up of a new
    // sequencer. Clearing after each clock keeps a write from being copied twice.
    while (seq.ticks() < tick) {
        seq.clock();
        writes.insert(writes.end(), seq.writes().begin(), seq.writes().end());
        seq.clear_writes();
    }
    return writes;
}

// The block of every key-on of channel `t` over `ticks` ticks (0xB0 writes with the key bit, in songs
// whose notes are keyed off before the next one).
std::vector<int> key_on_blocks(SongSequencer& seq, std::uint32_t ticks, int t = 0) {
    std::vector<int> blocks;
    // Here the ticks count from where the sequencer stands, so calls in a row join up. Bits 2 to 4
    // hold the block: 0x31 has the key bit, and (0x31 >> 2) & 7 = 4. The set-up writes 0 to this
    // register and adds nothing.
    for (const W& w : until_tick(seq, seq.ticks() + ticks))
        if (w.reg == 0xB0 + t && (w.value & 0x20)) blocks.push_back((w.value >> 2) & 7);
    return blocks;
}

// Turns success into a text too, so one comparison covers both outcomes.
std::string error_of(const Bytes& song) {
    auto seq = SongSequencer::create(song);
    return seq ? std::string("no error") : seq.error();
}

TEST(SongDirectory, SplitsSongsAndRefusesCutTables) {
    const Bytes file = assembler::music_file({{1, 2, 3}, {4, 5}});
    const auto songs = parse_song_directory(file);
    ASSERT_TRUE(songs) << songs.error();
    ASSERT_EQ(songs->size(), 2u);
    EXPECT_EQ(Bytes(songs->at(0).begin(), songs->at(0).end()), (Bytes{1, 2, 3}));
    EXPECT_EQ(Bytes(songs->at(1).begin(), songs->at(1).end()), (Bytes{4, 5}));

    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // A 16-bit count is followed by a 32-bit offset and a 16-bit size for each song, low byte
    // first, and offsets count from the end of the table. In the third case 8 + 3 + 2 = 13 is more
    // than the file's 12 bytes. The huge offset needs a sum wider than 32 bits: 8 + 4,294,967,295
    // would wrap to 7, which lies inside that 9-byte file.
    const Case cases[] = {
        {"second entry cut", {2, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}, "song 1: the table is cut short"},
        {"first entry cut", {3, 0, 0, 0, 0}, "song 0: the table is cut short"},
        {"song past the end",
         {1, 0, 3, 0, 0, 0, 2, 0, 9, 9, 9, 9},
         "song 0: 2 bytes at 8 + 3 run past the file"},
        {"huge offset",
         {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 9},
         "song 0: 1 bytes at 8 + 4294967295 run past the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_song_directory(c.file);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
    const auto empty = parse_song_directory(Bytes{0, 0});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The table is seven 16-bit offsets, low byte first, so song[6] is the low byte of track 3's.
// Offset 0 marks a track that doesn't play. An offset equal to the song's size is refused, while
// one less, the last byte, is still accepted.
TEST(SongSequencer, TrackTableChecks) {
    EXPECT_EQ(error_of(Bytes(13, 0)), "13 bytes: shorter than the track table");
    EXPECT_EQ(error_of(Bytes(14, 0)), "no error");
    Bytes song(20, 0);
    song[6] = 20;  // track 3 starts at the song's length
    EXPECT_EQ(error_of(song), "track 3 starts at 20, past the song");
    song[6] = 19;
    EXPECT_EQ(error_of(song), "no error");

    const SongSequencer silent = make(Bytes(14, 0));
    for (const TrackState& t : silent.tracks())
        EXPECT_FALSE(t.pos);
}

// These writes are queued by create, before any clock: three for the whole chip and six for each
// of the seven channels, 45 in all. Their order is part of the check.
TEST(SongSequencer, StartsWithTheChipSetUpAndEveryChannelReset) {
    SongSequencer seq = make(Bytes(14, 0));
    std::vector<W> want = {{0x01, 0x20}, {0x08, 0x40}, {0xBD, 0x00}};
    for (int t = 0; t < 7; ++t) {
        // An operator's register is a base plus the channel's offset, with the carrier 3 above the
        // modulator.
        const auto o = SongSequencer::kOperatorOffset[t];
        for (W w :
             {W{static_cast<std::uint8_t>(0xA0 + t), 0x00}, W{static_cast<std::uint8_t>(0xB0 + t), 0x00},
              W{static_cast<std::uint8_t>(0x80 + o), 0x0F}, W{static_cast<std::uint8_t>(0x83 + o), 0x0F},
              W{static_cast<std::uint8_t>(0x40 + o), 0x3F}, W{static_cast<std::uint8_t>(0x43 + o), 0x3F}})
            want.push_back(w);
    }
    EXPECT_EQ(std::vector<W>(seq.writes().begin(), seq.writes().end()), want);
}

// The steps cover ticks 1 to 11 without a gap, so an extra write at any of them fails. The
// durations give the ticks: notes at 1, 1 + 4 = 5 and 5 + 2 = 7, the rest at 9, the end at 11. The
// loop point stands behind the instrument, so the second pass sends the note without the
// instrument's writes.
TEST(SongSequencer, QueuesExactlyTheWritesOfInstrumentNoteTieAndRest) {
    SongBuilder b;
    const int inst = b.add_instrument(Instrument{});
    b.track(3)
        .instrument(inst)
        .loop_point()
        .note(48, 4, 2)  // gate below duration: keyed off after 2 ticks
        .note(48, 2, 3)  // same note again: the frequency is unchanged; gate above duration ties the next
        .note(50, 2, 2)  // tied: a new frequency, no key off or on; gate = duration: never keyed off by it
        .rest(2)         // keys the sounding note off
        .end();
    SongSequencer seq = make(b.build());
    // Drops the set-up, which would otherwise come out together with tick 1.
    seq.clear_writes();

    // Track 3 drives channel 3, whose modulator is at operator offset 0x08 and carrier at 0x0B.
    const std::vector<W> instrument = {
        {0xA3, 0x00}, {0xB3, 0x00}, {0x88, 0x0F}, {0x8B, 0x0F}, {0x48, 0x3F}, {0x4B, 0x3F},  // reset
        {0x28, 0x01}, {0x2B, 0x01}, {0xC3, 0x00}, {0xE8, 0x00}, {0xEB, 0x00}, {0x48, 0x10},
        {0x4B, 0x00}, {0x68, 0xF4}, {0x6B, 0xF4}, {0x88, 0x24}, {0x8B, 0x24},
    };
    // Note 48 is block 4, semitone 0 (343): the word 0x1157.
    std::vector<W> tick1 = instrument;
    // The low byte 0x57 goes to 0xA3 and the high byte 0x11 to 0xB3, at first without the key bit;
    // 0x11 | 0x20 = 0x31 then keys the note on.
    tick1.insert(tick1.end(), {{0xA3, 0x57}, {0xB3, 0x11}, {0xB3, 0x31}});
    struct Step {
        std::uint32_t tick;
        std::vector<W> writes;
    };
    // Tick 11 has to send the frequency of note 48 again because note 50 replaced it at tick 7. At
    // tick 5 the channel still had it.
    const Step steps[] = {
        {1, tick1},
        {2, {}},
        {3, {{0xB3, 0x11}}},  // the gate runs out
        {4, {}},
        {5, {{0xB3, 0x31}}},  // same frequency: only the key-on
        {6, {}},
        {7, {{0xA3, 0x81}, {0xB3, 0x31}}},  // tied: note 50 is 385 = 0x181, the key bit stays
        {8, {}},
        {9, {{0xB3, 0x11}}},  // the rest keys off
        {10, {}},
        {11, {{0xA3, 0x57}, {0xB3, 0x11}, {0xB3, 0x31}}},  // end of track, back to the loop point
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tick);
        EXPECT_EQ(until_tick(seq, s.tick), s.writes);
    }
    // ended tells that the end was met once, not that the track is silent: it has already gone on
    // from its loop point.
    const TrackState& t = seq.tracks()[3];
    EXPECT_TRUE(t.ended);
    EXPECT_EQ(t.end_tick, 11u);
    EXPECT_EQ(t.loop_tick, 1u);
    EXPECT_FALSE(seq.take_error());
}

// The sum of note and transposition is folded into 0 to 95. The semitone is the sum modulo 12,
// counted upwards for negative sums too, and the block stays within 0 to 7. 95 + 127 = 222 gives
// semitone 6 in block 7, so the id is 7 x 12 + 6 = 90; -128 gives semitone 4 in block 0.
TEST(SongSequencer, NotesWithTranspositionPickBlockSemitoneAndId) {
    struct Case {
        int note;
        int transpose;
        int block;
        int fnum;
        int id;
    };
    const Case cases[] = {
        {90, 10, 7, 432, 88},  // 100: above 95, block 7 semitone 4
        {2, -5, 0, 577, 9},    // -3: block 0 semitone 9
        {0, -1, 0, 647, 11},  {95, 0, 7, 647, 95},  {95, 1, 7, 343, 84},
        {40, 0, 3, 432, 40},  {0, -128, 0, 432, 4}, {95, 127, 7, 485, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        SCOPED_TRACE(c.transpose);
        Instrument inst;
        inst.transpose = static_cast<std::int8_t>(c.transpose);
        SongBuilder b;
        b.track(0).instrument(b.add_instrument(inst)).note(c.note, 10, 5).end();
        SongSequencer seq = make(b.build());
        const auto writes = until_tick(seq, 1);
        ASSERT_GE(writes.size(), 3u);
        // The note's three writes come last, after the set-up and the instrument: low byte, high
        // byte with the key off, high byte with the key on. For the sum 100, 432 is 0x1B0, which
        // makes 0xB0 and 0x20 | 7 << 2 | 1 = 0x3D.
        const W a0 = writes[writes.size() - 3];
        const W b0 = writes[writes.size() - 1];
        EXPECT_EQ(a0.reg, 0xA0);
        EXPECT_EQ(a0.value, c.fnum & 0xFF);
        EXPECT_EQ(b0.value, 0x20 | (c.block << 2) | (c.fnum >> 8));
        EXPECT_EQ(seq.tracks()[0].last_note, c.id);
    }
}

TEST(SongSequencer, DurationZeroWaitsTwoHundredFiftySixTicks) {
    SongBuilder b;
    b.track(0).note(12, 0, 1).note(24, 1, 1).end();
    SongSequencer seq = make(b.build());
    // The three calls cover tick 1, ticks 2 to 256 and tick 257, so the second note is caught
    // whether it comes early or late.
    EXPECT_EQ(key_on_blocks(seq, 1), (std::vector<int>{1}));
    EXPECT_EQ(key_on_blocks(seq, 255), (std::vector<int>{}));
    EXPECT_EQ(key_on_blocks(seq, 1), (std::vector<int>{2}));
    EXPECT_EQ(seq.ticks(), 257u);
}

TEST(SongSequencer, RepeatsBreaksAndLoops) {
    struct Case {
        const char* name;
        std::function<void(assembler::Track&)> events;
        std::uint32_t ticks;
        std::vector<int> blocks;
        std::uint32_t loop_tick;
        std::uint32_t end_tick;
    };
    // Notes 12, 24 and 36 lie in blocks 1, 2 and 3, so the blocks spell out the order of play. The
    // operand of a repeat end counts the jumps back, so 3 means four passes. With the break, three
    // passes of 4 ticks, a last one of 2 and the final note of 2 make 16, and the end is read at
    // tick 17.
    const Case cases[] = {
        {"count 3 plays four times",
         [](assembler::Track& t) { t.repeat_start().note(12, 2, 1).repeat_end(3).note(36, 2, 1).end(); },
         10,
         {1, 1, 1, 1, 3},
         1,
         11},
        {"break leaves on the fourth pass",
         [](assembler::Track& t) {
             t.repeat_start().note(12, 2, 1).repeat_break().note(24, 2, 1).repeat_end(3).note(36, 2, 1).end();
         },
         16,
         {1, 2, 1, 2, 1, 2, 1, 3},
         1,
         17},
        {"no loop point: back to the start",
         [](assembler::Track& t) { t.note(12, 3, 1).note(24, 3, 1).end(); },
         18,
         {1, 2, 1, 2, 1, 2},
         1,
         7},
        {"loop point",
         [](assembler::Track& t) { t.note(12, 3, 1).loop_point().note(24, 3, 1).end(); },
         12,
         {1, 2, 2, 2},
         4,
         7},
        {"repeat end without a start is ignored",
         [](assembler::Track& t) { t.note(12, 2, 1).repeat_end(2).note(24, 2, 1).end(); },
         4,
         {1, 2},
         1,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        c.events(b.track(0));
        SongSequencer seq = make(b.build());
        EXPECT_EQ(key_on_blocks(seq, c.ticks), c.blocks);
        // The end is read at the first tick after the last note.
        until_tick(seq, c.end_tick);
        EXPECT_TRUE(seq.tracks()[0].ended);
        EXPECT_EQ(seq.tracks()[0].loop_tick, c.loop_tick);
        // end_tick keeps the first end. The third case has passed its end twice after 18 ticks and
        // still reports 7.
        EXPECT_EQ(seq.tracks()[0].end_tick, c.end_tick);
    }
}

TEST(SongSequencer, EventLengthsAndMissingOperands) {
    // An operand of 0x60 read as an event would be note 0 (block 0); the note after the event is block 1.
    for (int op : {0xC0, 0xCF, 0xE0, 0xED, 0xF3, 0xF5, 0xFA, 0xFC}) {
        SCOPED_TRACE(op);
        SongBuilder b;
        // Of the opcodes listed, 0xE0 to 0xF3 take one operand, 0xF5 takes two and the others
        // none. An event that takes too few would leave a 0x60 to play in block 0; one that takes
        // too many would swallow the start of the real note.
        const int length = op >= 0xE0 && op <= 0xF3 ? 2 : op == 0xF5 ? 3 : 1;
        auto& track = b.track(0);
        track.raw({op});
        for (int i = 1; i < length; ++i)
            track.raw({0x60});
        track.note(12, 4, 1).end();
        SongSequencer seq = make(b.build());
        EXPECT_EQ(key_on_blocks(seq, 1), (std::vector<int>{1}));
    }

    // A note event cut off at the end of the song reads 0xFF for duration and gate.
    SongBuilder cut;
    // This is note 12 with both operands missing. The note still starts, as each byte past the end
    // reads as 0xFF.
    cut.track(0).raw({0x0C});
    SongSequencer seq = make(cut.build());
    until_tick(seq, 1);
    EXPECT_EQ(seq.tracks()[0].duration, 255);
    EXPECT_EQ(seq.tracks()[0].gate, 255);
    EXPECT_EQ(seq.tracks()[0].last_note, 12);
}

TEST(SongSequencer, TempoCommands) {
    struct Case {
        const char* name;
        std::vector<int> bytes;
        int tempo;
    };
    // The divisor is 18 x (256 - operand), and the tempo is the low byte of the rounded-down
    // quotient. Operand 240 gives 18 x 16 = 288, then 271, then 271 - 256 = 15.
    const Case cases[] = {
        {"timer 240", {0xF1, 240}, 15},         // 78,125 / 288 = 271, modulo 256
        {"timer 0", {0xF1, 0}, 16},             // 78,125 / 4,608
        {"timer 255", {0xF1, 255}, 244},        // 4,340 modulo 256
        {"timer 44", {0xF1, 44}, 20},           // 78,125 / 3,816
        {"tempo 200", {0xF2, 200}, 200},        //
        {"tempo 0 keeps 120", {0xF2, 0}, 120},  // the operand is still consumed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        auto& track = b.track(0);
        for (int v : c.bytes)
            track.raw({v});
        track.short_note(12).end();
        SongSequencer seq = make(b.build());
        // Block 1 at the first tick shows that the tempo event took just its operand and the note
        // behind it was read in place.
        EXPECT_EQ(key_on_blocks(seq, 1), (std::vector<int>{1}));
        EXPECT_EQ(seq.tempo(), c.tempo);
    }
    SongBuilder end;
    end.track(0).raw({0xF1});  // operand past the end: the divisor is 18
    SongSequencer seq = make(end.build());
    until_tick(seq, 1);
    EXPECT_EQ(seq.tempo(), 244);
}

TEST(SongSequencer, VolumeAndDepthEventsWriteTheirRegisters) {
    struct Case {
        const char* name;
        std::uint8_t reg_c0, reg40_mod, reg40_car;
        std::vector<int> events;
        std::vector<W> writes;
    };
    // 0xEE drives bit 7 of 0xBD and 0xEF bit 6, by the lowest bit of the operand. So 1 gives 0x80,
    // 3 adds 0x40, and 2 counts as off and clears bit 7 again.
    const Case cases[] = {
        // Volume 0x7F halves to 63: the carrier's level 5 becomes 63 with its KSL bits kept.
        {"volume, frequency modulation", 0x00, 0x10, 0x85, {0xF0, 0x7F}, {{0x43, 0xBF}}},
        // With the additive connection the modulator takes the volume too.
        {"volume, additive", 0x01, 0x10, 0x85, {0xF0, 0xFF}, {{0x40, 0x3F}, {0x43, 0xBF}}},
        {"volume 40", 0x00, 0x10, 0x00, {0xF0, 40}, {{0x43, 20}}},
        {"tremolo depth",
         0x00,
         0x10,
         0x00,
         {0xEE, 1, 0xEF, 3, 0xEE, 2},
         {{0xBD, 0x80}, {0xBD, 0xC0}, {0xBD, 0x40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument inst;
        inst.reg_c0 = c.reg_c0;
        inst.reg40_mod = c.reg40_mod;
        inst.reg40_car = c.reg40_car;
        SongBuilder b;
        // The rest keeps the two groups of writes apart: the instrument's come at tick 1 and are
        // thrown away below, the events' at tick 1 + 255 = 256.
        auto& track = b.track(0).instrument(b.add_instrument(inst)).rest(255);
        for (int v : c.events)
            track.raw({v});
        track.loop_point().rest(255).end();
        SongSequencer seq = make(b.build());
        until_tick(seq, 1);
        EXPECT_EQ(until_tick(seq, 256), c.writes);
    }
}

TEST(SongSequencer, StoppedTracksLeaveTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(SongBuilder&)> song;
        std::string error;
    };
    // An instrument's offset counts from the end of the 14-byte track table: -100 + 14 = -86 and 3
    // + 14 = 17. Position 17 is inside the song, but too few bytes follow for a whole instrument.
    // The first case plays its one-tick note and gets stuck only at tick 2.
    const Case cases[] = {
        {"a loop without notes",
         [](SongBuilder& b) { b.track(0).note(12, 1, 1).loop_point().raw({0xC0}).end(); },
         "track 0: 100000 events without a note (a loop without notes?)"},
        {"only an end", [](SongBuilder& b) { b.track(2).end(); },
         "track 2: 100000 events without a note (a loop without notes?)"},
        {"instrument before the song", [](SongBuilder& b) { b.track(0).instrument_at(-100).end(); },
         "track 0: the instrument at -86 is outside the song"},
        {"instrument cut at the end",
         [](SongBuilder& b) {
             b.track(1).instrument_at(3).end().raw({0, 0, 0});
         },
         "track 1: the instrument at 17 is outside the song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        c.song(b);
        const Bytes song = b.build();
        SongSequencer seq = make(song);
        std::optional<std::string> error;
        // 20 clocks are about six ticks at tempo 120, enough to get past the one-tick note of the
        // first case.
        for (int i = 0; i < 20 && !error; ++i) {
            seq.clock();
            error = seq.take_error();
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, c.error);
        EXPECT_FALSE(seq.take_error()) << "taking the error clears the slot";
    }
}

// A track that records one value of its state at every effects frame.
std::vector<int> per_frame(SongSequencer& seq, int frames, int (*value)(const TrackState&)) {
    std::vector<int> values;
    // The frame counter is compared around each clock, so a value is taken right after a frame has
    // run, and at most one for each clock.
    while (static_cast<int>(values.size()) < frames) {
        const auto before = seq.frames();
        seq.clock();
        seq.clear_writes();
        if (seq.frames() != before) values.push_back(value(seq.tracks()[0]));
    }
    return values;
}

TEST(SongSequencer, LfoShapesStepTheirSixteenBitValue) {
    // Speed 10,000 with delay 1 starts running from 0 at the first frame after the note.
    const auto fx_value = [](const TrackState& t) { return int{t.fx_value}; };
    const auto car_trem = [](const TrackState& t) { return int{t.car_trem}; };
    struct Case {
        const char* name;
        std::uint8_t shape;
        int (*value)(const TrackState&);
        std::vector<int> want;
    };
    // In the reflect case the step from -10,000 to 0 also counts as a change of sign, so the value
    // goes on at 10,000 and 0 is skipped. In the random case each number is the last one times 899
    // modulo 32,767: after 16,399 come 30,318 and 26,505, and rounding down gives 31, 58 and 51.
    const Case cases[] = {
        // 40,000 wraps to -25,536: a change of sign negates the value instead.
        {"reflect", 0, fx_value, {10000, 20000, 30000, -30000, -20000, -10000, 10000, 20000}},
        // The period is 32,767 / 10,000 = 3 frames.
        {"square", 1, fx_value, {32767, 32767, 32767, -32768, -32768, -32768, 32767, 32767}},
        // Steps of 20,000 turn round where they would leave 16 bits.
        {"bounce", 2, fx_value, {20000, 20000, 0, -20000, -20000, 0, 20000, 20000}},
        // A new value every 3 frames from 893 * 899 mod 32,767 = 16,399; the carrier's tremolo weight 15 and
        // depth 127 make it u * 127 / 65,534.
        {"random", 3, car_trem, {31, 31, 31, 58, 58, 58, 51, 51}},
        {"one-shot", 4, fx_value, {10000, 20000, 30000, 32767, 32767, 32767, 32767, 32767}},
        {"shape 7 pitch acts as reflect",
         7,
         fx_value,
         {10000, 20000, 30000, -30000, -20000, -10000, 10000, 20000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument inst;
        inst.lfo_speed = 10000;
        inst.lfo_shape = c.shape;
        inst.lfo_pitch = 20;
        inst.lfo_range = 6;
        inst.lfo_amplitude = 127;
        inst.trem_mod = 8;
        inst.trem_car = 15;
        inst.lfo_delay = 1;
        inst.lfo_enable = 1;
        SongBuilder b;
        // Duration 0 lasts 256 ticks and the gate of 255 holds the note, so no second note comes
        // in during the eight frames.
        b.track(0).instrument(b.add_instrument(inst)).lfo_on().note(48, 0, 255).end();
        SongSequencer seq = make(b.build());
        EXPECT_EQ(per_frame(seq, 8, c.value), c.want);
    }
}

TEST(SongSequencer, PitchSlidesBendTheNextNote) {
    struct Case {
        const char* name;
        int note;
        int semitones;
        std::vector<W> writes;  // one frame after another
        std::uint16_t base_freq;
    };
    // The frame operand 3 makes a slide of four frames. Each one writes the low byte, then the key
    // bit, block and high bits: 343 + 85 = 428 = 0x1AC gives 0xAC and 0x20 | 4 << 2 | 1 = 0x31.
    // base_freq ends as block x 0x400 plus frequency, without the key bit: 0x1000 + 686 = 0x12AE.
    const Case cases[] = {
        // Four frames of 32,768 / 4 up an octave: 343 + 85, + 171, + 257, then 686.
        {"up an octave",
         48,
         12,
         {{0xA0, 0xAC},
          {0xB0, 0x31},
          {0xA0, 0x02},
          {0xB0, 0x32},
          {0xA0, 0x58},
          {0xB0, 0x32},
          {0xA0, 0xAE},
          {0xB0, 0x32}},
         0x12AE},
        // Down: f * 32,767 / (q * range / 32,767 + 32,767): 274, 228, 195, 171.
        {"down an octave",
         48,
         -12,
         {{0xA0, 0x12},
          {0xB0, 0x31},
          {0xA0, 0xE4},
          {0xB0, 0x30},
          {0xA0, 0xC3},
          {0xB0, 0x30},
          {0xA0, 0xAB},
          {0xB0, 0x30}},
         0x10AB},
        // 647 bends past 1023 and moves up a block: 808, 970, 1132 >> 1 = 566, 1294 >> 1 = 647.
        {"into the next block",
         59,
         12,
         {{0xA0, 0x28},
          {0xB0, 0x33},
          {0xA0, 0xCA},
          {0xB0, 0x33},
          {0xA0, 0x36},
          {0xB0, 0x36},
          {0xA0, 0x87},
          {0xB0, 0x36}},
         0x1687},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        b.track(0).slide_frames(c.semitones, 3).note(c.note, 0, 255).end();
        SongSequencer seq = make(b.build());
        // Takes the note's own writes out of the queue, so that the slide's are left to compare.
        until_tick(seq, 1);
        std::vector<W> writes;
        // Counts frames, not clocks, and runs two more than the slide needs: those two must queue
        // nothing.
        for (int frame = 0; frame < 6;) {
            const auto before = seq.frames();
            seq.clock();
            writes.insert(writes.end(), seq.writes().begin(), seq.writes().end());
            seq.clear_writes();
            if (seq.frames() != before) ++frame;
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(seq.tracks()[0].base_freq, c.base_freq);
        EXPECT_EQ(seq.tracks()[0].fx & 0x40, 0) << "the slide is over";
    }
}

TEST(SongSequencer, RandomSongBytesNeverReadOutsideTheSong) {
    // The seed is fixed, so each run plays the same 60 songs.
    std::mt19937 rng(142);
    for (int trial = 0; trial < 60; ++trial) {
        // The least size, 15, is the 14-byte table and one byte to point at; with 14 the modulus
        // for the offsets would be 0.
        Bytes song(15 + rng() % 300);
        for (auto& b : song)
            b = static_cast<std::uint8_t>(rng());
        for (int t = 0; t < 7; ++t) {
            // About a third of the tracks don't play. The others start between 14 and the last
            // byte, which create accepts, so the disorder lies in the events and not in the table.
            const auto offset =
                static_cast<std::uint16_t>(rng() % 3 == 0 ? 0 : 14 + rng() % (song.size() - 14));
            song[2 * t] = static_cast<std::uint8_t>(offset);
            song[2 * t + 1] = static_cast<std::uint8_t>(offset >> 8);
        }
        auto seq = SongSequencer::create(song);
        ASSERT_TRUE(seq) << seq.error();
        // 5,000 clocks are about 17 s of play. Random events may well stop a track, so errors are
        // taken and dropped, and the writes are cleared to keep the queue short.
        for (int clock = 0; clock < 5000; ++clock) {
            seq->clock();
            seq->clear_writes();
            (void)seq->take_error();
        }
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::import::music
