/*
 * Pins down a string class and a mutex at their edges: length limits, null text, input from the
 * string's own buffer, positions past the end, path parts and repeated entry by one thread. The
 * string steps build on each other, so their order matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "mutex.h"
#include "wdlstring.h"

TEST(WDL_String, SetAppendAndFormattedLimits)
{
    WDL_String s;
    EXPECT_STREQ(s.Get(), "");
    EXPECT_EQ(s.GetLength(), 0);
    s.Set("abcdef", 3);
    EXPECT_STREQ(s.Get(), "abc");
    s.Append("xyz", 2);
    EXPECT_STREQ(s.Get(), "abcxy");
    s.Set(nullptr);
    EXPECT_STREQ(s.Get(), "");

    s.SetFormatted(8, "%.1f", -123456.789);  // cut to 8 characters
    EXPECT_STREQ(s.Get(), "-123456.");
    s.SetFormatted(1024, "%s/%s", "/home/u/Music", "QuillfernMusic");
    s.Append("/kestrel.ini");
    EXPECT_STREQ(s.Get(), "/home/u/Music/QuillfernMusic/kestrel.ini");
    const std::string longText(3000, 'a');
    s.SetFormatted(1024, "%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1024);
    // The limit covers the added piece alone: 1024 + 5 = 1029, with "12345" appended.
    s.AppendFormatted(5, "%d", 1234567);
    EXPECT_EQ(s.GetLength(), 1029);

    // Setting from its own text.
    s.Set("hello world");
    // The source lies inside the buffer being overwritten, so it must survive the copy.
    s.Set(s.Get() + 6);
    EXPECT_STREQ(s.Get(), "world");

    // A NUL written into the buffer ends the string.
    s.Get()[2] = '\0';
    EXPECT_EQ(s.GetLength(), 2);
    s.Append("!");
    EXPECT_STREQ(s.Get(), "wo!");
    // A longer length does not extend the text: "wo!" stays at 3.
    s.SetLen(5);
    EXPECT_EQ(s.GetLength(), 3);
    s.Insert("<", 0);
    // A position past the end means the end.
    s.Insert(">", 99);
    EXPECT_STREQ(s.Get(), "<wo!>");
    s.DeleteSub(1, 2);
    EXPECT_STREQ(s.Get(), "<!>");
}

TEST(WDL_String, PathParts)
{
    WDL_String s("/home/u/banks/init.fxb");
    EXPECT_STREQ(s.get_filepart(), "init.fxb");
    EXPECT_STREQ(s.get_fileext(), ".fxb");
    WDL_String folder(s);
    folder.remove_filepart();
    EXPECT_STREQ(folder.Get(), "/home/u/banks");
    folder.Set(s.Get());
    folder.remove_filepart(true);
    EXPECT_STREQ(folder.Get(), "/home/u/banks/");
    EXPECT_TRUE(s.remove_fileext());
    EXPECT_STREQ(s.Get(), "/home/u/banks/init");
    WDL_String dotted("/a.b/file");
    // The dot belongs to a folder, so the file part has no extension.
    EXPECT_STREQ(dotted.get_fileext(), "");
    EXPECT_FALSE(dotted.remove_fileext());
    WDL_String slashes("/a/b///");
    slashes.remove_trailing_dirchars();
    EXPECT_STREQ(slashes.Get(), "/a/b");
    WDL_String root("/");
    // The root's only slash must stay, or the path would become empty.
    root.remove_trailing_dirchars();
    EXPECT_STREQ(root.Get(), "/");
}

TEST(WDL_Mutex, IsRecursiveAndLockable)
{
    WDL_Mutex mutex;
    {
        WDL_MutexLock outer(&mutex);
        WDL_MutexLock inner(mutex);  // the same thread may enter again
        // A third entry, which needs its own Leave; the two lock objects release theirs at the end
        // of the block.
        EXPECT_TRUE(mutex.TryEnter());
        mutex.Leave();
    }
    std::lock_guard<WDL_Mutex> guard(mutex);
    // A null mutex is accepted and nothing is locked.
    WDL_MutexLock none(nullptr);
}
