// The macro reference made from a library's comments: descriptions,
// groups that share one, sections and notes.
#include <gtest/gtest.h>

#include "tools/sqasm/macro_reference.h"

namespace {

TEST(MacroReference, CommentsBecomeTheReference) {
    const char* library =
        "; A library.\n"
        ";\n"
        "; Its second paragraph.\n"
        "\n"
        "; ---------------- moving\n"
        "; x = 0\n"
        ".macro clear x\n"
        "    subleq x, x   ; not a description\n"
        ".endm\n"
        "\n"
        ".macro wipe x\n"           // no comment of its own: shares clear's
        "; inside, not above\n"
        ".endm\n"
        "\n"
        "; ------- jumps\n"
        "; Rewrites itself.\n"
        "\n"
        "; To t,\n"
        "; for ever.\n"
        ".macro jump t\n"
        ".endm\n"
        ".macro undescribed\n"
        ".endm\n";
    EXPECT_EQ(macro_reference(library),
              "A library.\n"
              "\n"
              "Its second paragraph.\n"
              "\n"
              "moving\n"
              "  clear x\n"
              "  wipe x\n"
              "      x = 0\n"
              "\n"
              "jumps\n"
              "  Rewrites itself.\n"
              "\n"
              "  jump t\n"
              "  undescribed\n"
              "      To t,\n"
              "      for ever.\n");
}

}  // namespace
