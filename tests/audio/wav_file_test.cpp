/*
 * Checks the WAV header readers on byte vectors built in memory, without touching the disk.
 * ParseWave must refuse every damaged kind with a reason and find the format and data past other
 * chunks. ReadWaveHeader gets its bytes through a callback and, in streaming mode, accepts a data
 * size that ParseWave refuses.
 */
#include <gtest/gtest.h>

#include "audio/wav_file.h"
#include "wavwrite.h"

namespace qorse {
namespace {

TEST(WavFile, DamagedFilesAreRefusedWithAReason) {
    for (const std::string& kind : wavwrite::DamagedKinds()) {
        const std::vector<uint8_t> bytes = wavwrite::Damaged(kind);
        ASSERT_FALSE(bytes.empty()) << kind;
        WaveInfo info;
        std::string why;
        EXPECT_FALSE(ParseWave(bytes, &info, &why)) << kind;
        EXPECT_FALSE(why.empty()) << kind;
    }
}

TEST(WavFile, ChunksBetweenFormatAndDataAreSkippedWithoutAPaddingByte) {
    wavwrite::Tone t;
    t.bits = 8;
    t.channels = 2;
    t.rate = 11025;
    t.frames = 10;
    // An odd-sized chunk: a reader that adds a padding byte would miss "data".
    const std::vector<uint8_t> file = wavwrite::File(t, {wavwrite::Chunk("LIST", {1, 2, 3}), wavwrite::Chunk("junk", {})});
    WaveInfo info;
    std::string why;
    ASSERT_TRUE(ParseWave(file, &info, &why)) << why;
    EXPECT_EQ(info.format.channels, 2);
    EXPECT_EQ(info.format.bits, 8);
    EXPECT_EQ(info.format.rate, 11025);
    // Ten frames of two 8-bit channels take 10 * 2 * 1 = 20 bytes, and the data ends the file.
    EXPECT_EQ(info.data_size, 20u);
    EXPECT_EQ(info.data_offset, file.size() - 20);
}

TEST(WavFile, AStreamedFileWhoseDataRunsPastItsEndIsCutToIt) {
    const std::vector<uint8_t> bytes = wavwrite::Damaged("data-past-end");
    WaveInfo info;
    std::string why;
    const WaveReadAt read = [&](uint64_t offset, std::span<uint8_t> out) {
        // A read past the end fails outright, so the header reader has to work out the cut from
        // the size it is given.
        if (offset + out.size() > bytes.size()) return false;
        std::copy_n(bytes.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    };
    ASSERT_TRUE(ReadWaveHeader(read, bytes.size(), true, &info, &why)) << why;
    EXPECT_EQ(info.data_offset + info.data_size, bytes.size());
}

}  // namespace
}  // namespace qorse
