/*
 * Tests how the plat drive table is built and used: drive letters detected from mountinfo text, a
 * [Drives] section read from an ini file that replaces detection, or a table set directly. It also
 * checks how drive types, volume labels and serials, free space and path mapping follow from that
 * table.
 */
#include "platform/Drives.h"
#include "platform/Files.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

using namespace plat;

// Only five of the twelve mounts become drives. proc, devtmpfs, tmpfs and the vfat /boot/efi are
// skipped, as are the two bind mounts whose root field is not "/". The \040 escape becomes a
// space, nfs4 counts as remote, iso9660 as CD-ROM, and letters run from C in order.
TEST(Drives, DetectedFromMountInfo) {
    const std::string mountinfo = "22 1 0:21 / /proc rw - proc proc rw\n"
                                  "25 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                  "26 25 0:5 / /dev rw - devtmpfs udev rw\n"
                                  "27 25 0:23 / /run rw - tmpfs tmpfs rw\n"
                                  "28 25 8:2 / /home rw - xfs /dev/sda2 rw\n"
                                  "29 25 0:40 / /mnt/nas rw - nfs4 server:/music rw\n"
                                  "30 25 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
                                  "31 25 8:1 /var/lib/x /srv/bind rw - ext4 /dev/sda1 rw\n"
                                  "32 25 8:1 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
                                  "33 25 0:50 / /tmp rw - tmpfs tmpfs rw\n"
                                  "34 25 8:3 / /boot/efi rw - vfat /dev/sda3 rw\n"
                                  "35 25 8:4 / /mnt/My\\040Music rw - ntfs3 /dev/sdz4 rw\n";
    auto drives = DetectDrives(mountinfo);
    struct Expect {
        char letter;
        const char* root;
        int type;
    } expected[] = {{'C', "/", DRIVE_FIXED},
                    {'D', "/home", DRIVE_FIXED},
                    {'E', "/mnt/nas", DRIVE_REMOTE},
                    {'F', "/media/cd", DRIVE_CDROM},
                    {'G', "/mnt/My Music", DRIVE_FIXED}};
    ASSERT_EQ(drives.size(), std::size(expected));
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(expected[i].root);
        EXPECT_EQ(drives[i].Letter, expected[i].letter);
        EXPECT_EQ(drives[i].NativeRoot, expected[i].root);
        EXPECT_EQ(drives[i].Type, expected[i].type);
    }
}

// "/" gets C even when it is listed second and is an overlay mount, and the other drive moves on
// to D.
TEST(Drives, RootFirstWhateverItsType) {
    auto drives =
        DetectDrives("40 1 8:1 / /data rw - ext4 /dev/vdb rw\n41 1 0:30 / / rw - overlay overlay rw\n");
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].NativeRoot, "/");
    EXPECT_EQ(drives[0].Type, DRIVE_FIXED);
    EXPECT_EQ(drives[1].Letter, 'D');
}

TEST(Drives, ConfiguredSectionReplacesDetection) {
    TempDir dir;
    dir.write("music/a.mp3", std::string(1000, 'x'));
    dir.write("music/sub/b.mp3", std::string(500, 'x'));
    dir.write("other/c.mp3", "");
    // The lower-case key "d" still names drive D, and the trailing '/' after the C folder is
    // dropped, as the NativeRoot check shows. The table comes out ordered by letter even though C
    // is written second.
    dir.write("Quelora.ini", "[Drives]\nd=" + (dir / "other") + "\nC=" + (dir / "music") + "/\n");
    LoadDriveTable(dir / "Quelora.ini");
    auto t = DriveTable();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].Letter, 'C');
    EXPECT_EQ(t[0].NativeRoot, dir / "music");
    EXPECT_EQ(GetDriveType("C:"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("D:\\"), DRIVE_FIXED);
    EXPECT_EQ(GetDriveType("E:"), DRIVE_NO_ROOT_DIR);

    std::string labelC, labelD;
    uint32_t snC = 0, snD = 0, snC2 = 0;
    ASSERT_TRUE(GetVolumeInformation("C:\\", labelC, snC));
    ASSERT_TRUE(GetVolumeInformation("D:\\", labelD, snD));
    ASSERT_TRUE(GetVolumeInformation("C:\\", labelC, snC2));
    EXPECT_EQ(labelC, "music");
    // Each drive gets its own serial, and asking twice for C gives the same serial; a letter with
    // no drive fails.
    EXPECT_NE(snC, snD);
    EXPECT_EQ(snC, snC2);
    EXPECT_FALSE(GetVolumeInformation("E:\\", labelC, snC));

    uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(GetDiskFreeSpace("C:\\", freeBytes, total));
    // 1000 + 500 bytes from the two files under the C folder; the file under the D folder is not
    // counted.
    EXPECT_EQ(total - freeBytes, 1500u); // the folder's own music, so scan percentages reach 100
    EXPECT_EQ(DriveOfNativePath(dir / "music/sub/b.mp3"), 'C');
    // The drive root is stripped from the native path and the rest is joined with backslashes.
    EXPECT_EQ(ToProgramPath(dir / "music/sub/b.mp3"), "C:\\sub\\b.mp3");
}

TEST(Drives, DeepestDriveWinsForNestedFolders) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a/b");
    SetDriveTable(
        {{'C', dir / "a", DRIVE_FIXED, true, "", ""}, {'D', dir / "a/b", DRIVE_FIXED, true, "", ""}});
    EXPECT_EQ(ToProgramPath(dir / "a/b/x.mp3"), "D:\\x.mp3");
    // "a/bc" must not match drive D rooted at "a/b": a root only matches when the path continues
    // at a separator.
    EXPECT_EQ(ToProgramPath(dir / "a/bc/x.mp3"), "C:\\bc\\x.mp3");
}
