/*
 * Checks from two lists which strings is_media_key takes: non-empty pieces of ASCII letters,
 * digits, underscores and hyphens joined by single slashes, with dots, spaces, backslashes, colons
 * and non-ASCII bytes refused.
 */
#include "kestrel/load/media_key.hpp"

#include <gtest/gtest.h>

namespace kestrel::load {
namespace {
namespace KESTREL_UNITY_ID {

TEST(IsMediaKey, Pieces) {
    for (const char* key : {"a", "a/b_c-1", "ui/orig_battle_frame", "Z9/_/-"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(is_media_key(key));
    }
    for (const char* key :
         {"", "a//b", "/a", "a/", "a b", "ui/frame.png", "..", "a\\b", "\xEA\xB0\x80", "a:b"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(is_media_key(key));
    }
}

}  // namespace KESTREL_UNITY_ID
}  // namespace
}  // namespace kestrel::load
