/*
 * Checks that code page 1252 text survives conversion to UTF-8 and back.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tamblor {
namespace {

TEST(CodePage, RoundTripsTheHighHalf) {
  std::string all;
  // The five bytes left out have no character in code page 1252.
  for (int byte = 0x20; byte <= 0xFF; ++byte)
    if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
      all += static_cast<char>(byte);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("f\xFC"
                         "r \x80"),
            "f\xC3\xBCr \xE2\x82\xAC");
  // A lead byte without its continuation must throw.
  EXPECT_THROW(Utf8ToCp1252("\xC3"), std::invalid_argument);
}

}  // namespace
}  // namespace tamblor
