// What the store tests share: the test folder, whole-file I/O and the
// failing disk of tests/support/.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/replace_file.h"
#include "tests/support/failing_disk.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_folder.h"
