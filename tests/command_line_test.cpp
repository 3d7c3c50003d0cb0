#include "cli/command_line.h"

#include <gtest/gtest.h>

TEST(CommandLine, Placeholder) { SUCCEED(); }
