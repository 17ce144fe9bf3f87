#include "platform/file_stamp.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

TEST(FileStamp, ChangesWithTheFileAndNotOtherwise) {
    TempDir dir;
    const std::string path = dir.file("a.ini");
    EXPECT_EQ(file_stamp(path.c_str()), FileStamp{});
    EXPECT_EQ(file_stamp(nullptr), FileStamp{});

    write_file(path, "one");
    const FileStamp first = file_stamp(path.c_str());
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 3u);
    EXPECT_EQ(file_stamp(path.c_str()), first);

    // The same size written again within the same second still shows: the time is kept to
    // the nanosecond, and a file replaced by a rename is another file.
    const timespec earlier[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), earlier, 0), 0);
    const FileStamp touched = file_stamp(path.c_str());
    EXPECT_NE(touched, first);
    const std::string other = dir.file("b.ini");
    write_file(other, "two");
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), earlier, 0), 0);
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    const FileStamp replaced = file_stamp(path.c_str());
    EXPECT_EQ(replaced.size, touched.size);
    EXPECT_EQ(replaced.modified_ns, touched.modified_ns);
    EXPECT_NE(replaced, touched);
    EXPECT_TRUE(file_stamp(dir.path().c_str()).exists);
}
