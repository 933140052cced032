/* Writes the Ogg Vorbis fixtures of the game's sound tests: a few hundred milliseconds of a sine tone.
   Build and run (needs libvorbis-dev):
     cc scripts/make-test-ogg.c -o /tmp/make-test-ogg -lvorbisenc -lvorbis -logg -lm
     /tmp/make-test-ogg 1 11025 2205 kestrel-game/tests/data/sound/tone-mono.ogg
     /tmp/make-test-ogg 2 22050 2205 kestrel-game/tests/data/sound/tone-stereo.ogg
   Arguments: channels, sample rate, frames, output file. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vorbis/vorbisenc.h>

static void write_pages(ogg_stream_state* os, FILE* out, int flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(os, &page) : ogg_stream_pageout(os, &page)) {
        fwrite(page.header, 1, (size_t)page.header_len, out);
        fwrite(page.body, 1, (size_t)page.body_len, out);
    }
}

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const int channels = atoi(argv[1]);
    const long rate = atol(argv[2]);
    const long frames = atol(argv[3]);
    FILE* out = fopen(argv[4], "wb");
    if (out == NULL) return 1;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.0f) != 0) return 1;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);  // a fixed serial number keeps the output the same from run to run

    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    write_pages(&os, out, 1);

    float** buffer = vorbis_analysis_buffer(&vd, (int)frames);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer[c][i] = 0.5f * (float)sin(2.0 * M_PI * 440.0 * (double)(c + 1) * (double)i / (double)rate);
    vorbis_analysis_wrote(&vd, (int)frames);
    vorbis_analysis_wrote(&vd, 0);

    ogg_packet packet;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
        vorbis_analysis(&vb, NULL);
        vorbis_bitrate_addblock(&vb);
        while (vorbis_bitrate_flushpacket(&vd, &packet)) {
            ogg_stream_packetin(&os, &packet);
            write_pages(&os, out, 0);
        }
    }
    write_pages(&os, out, 1);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    fclose(out);
    return 0;
}
