/*
 * Checks how mount table text becomes a choice of file systems to walk, how statvfs figures add up
 * to one disk capacity, and how a scan's entries are summed and ordered. The two table constants
 * feed parsing, layout and capacity tests alike, so a line added to one changes the expectations
 * of several tests. The layout and volume suites are parameterised: a row holds an input with its
 * full expected answer, and its name becomes the test's name. Capacity reads and scans run on
 * FakeDiskFileSystem, whose table, spaces, labels and entries must be filled in before the code
 * under test asks for them.
 */
#include "core/diskmap/DiskLayout.h"
#include "core/diskmap/DiskUsage.h"
#include "core/diskmap/DiskUsageScanner.h"
#include "FakeDiskFileSystem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

namespace disk_records_tests {

using namespace caldrix;

namespace {

// The unsigned 64-bit literal keeps products such as 900 * GiB from overflowing, as they would in
// 32-bit arithmetic.
constexpr std::uint64_t GiB = 1ull << 30;

// An ext4 root and /home, a third disk at a path with a space, and every kind
// of mount the walk must not enter.
const std::string ext4Table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "23 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
                              "24 22 0:5 / /dev rw,nosuid shared:3 - devtmpfs udev rw\n"
                              "25 22 0:22 / /proc rw - proc proc rw\n"
                              "26 22 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                              "27 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
                              "28 22 8:17 / /media/me/USB rw - ext4 /dev/sdb1 rw\n"
                              "29 23 8:2 /me/src /srv/src rw - ext4 /dev/sda2 rw\n"
                              "30 22 0:40 / /net/share rw - nfs4 server:/export rw\n"
                              "31 23 0:41 / /home/me/fuse rw - fuse.sshfs me@host: rw\n"
                              "32 22 8:3 / /srv/my\\040data rw - ext4 /dev/sda3 rw\n";

// One btrfs file system: subvolumes /@ at /, /@home at /home, and /@home
// mounted a second time.
const std::string btrfsTable = "30 1 0:31 /@ / rw shared:1 - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
                               "31 30 0:31 /@home /home rw shared:2 - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
                               "32 30 0:31 /@home /srv/h rw shared:3 - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
                               "33 30 0:26 / /run rw - tmpfs tmpfs rw\n";

// Splits at newlines and puts one back after each line, so a table keeps its lines whole in the
// new order. An empty table stays empty, since getline yields nothing.
std::string reversedLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    std::reverse(lines.begin(), lines.end());
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

// The arguments are name, total and free. A free figure of 250 is cut to the total of 100, so used
// comes to 0 instead of an unsigned wrap; 30 free of 100 gives 70 used.
TEST(DiskRecords, CapacityHoldsFreeWithinTotal) {
    DiskCapacity capacity("Disk", 100, 250);
    EXPECT_EQ(capacity.free(), 100u);
    EXPECT_EQ(capacity.used(), 0u);
    EXPECT_EQ(DiskCapacity("Disk", 100, 30).used(), 70u);
}

TEST(DiskRecords, EmptyScanHasNoBytes) {
    EXPECT_EQ(DiskUsageScan().bytes(), 0u);
    DiskUsageScan scan;
    // The second entry is marked partial and still adds the 7 bytes it has: 5 + 7 = 12.
    scan.entries = {{"/a", "a", true, 5, false}, {"/b", "b", false, 7, true}};
    EXPECT_EQ(scan.bytes(), 12u);
}

TEST(DiskRecords, ParsesMountLinesAndDecodesEscapes) {
    // A line without the fields of a mount record and an empty line follow the eleven good ones;
    // neither may leave a record.
    std::vector<MountRecord> mounts = parseMountTable(ext4Table + "garbage line\n\n");
    ASSERT_EQ(mounts.size(), 11u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    EXPECT_EQ(mounts[0].type, "ext4");
    // The record with id 29 shows the folder /me/src of device 8:2 at /srv/src, so its root is not
    // /. That is how a bind mount of part of a file system can be told from a mount of the whole.
    EXPECT_EQ(mounts[7].root, "/me/src");
    EXPECT_EQ(mounts[7].major, 8u);
    EXPECT_EQ(mounts[7].minor, 2u);
    // The table writes a space as the octal escape \040, because blanks separate its fields.
    EXPECT_EQ(mounts[10].mountPoint, "/srv/my data");
}

TEST(DiskRecords, PathsCompareByComponents) {
    EXPECT_TRUE(pathWithin("/home/me", "/home"));
    EXPECT_TRUE(pathWithin("/home", "/home"));
    EXPECT_TRUE(pathWithin("/anything", "/"));
    // A common string prefix is not enough: after /home the longer path goes on with a letter, not
    // a slash. The same holds for the subvolumes /@ and /@home below.
    EXPECT_FALSE(pathWithin("/homework", "/home"));
    EXPECT_FALSE(pathWithin("/@home", "/@"));
    EXPECT_TRUE(pathWithin("/@/x", "/@"));
}

// The test sorts the layout's enter list before it compares, so enter has to be written here in
// sorted order. leaveOut is compared as returned, which pins its order too. The folder being laid
// out appears in neither list.
struct LayoutCase {
    const char *name;
    std::string table;
    std::string folder;
    std::vector<std::string> enter;
    std::vector<std::string> leaveOut;
};

class DiskRecordsLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DiskRecordsLayout, ChoosesTheSameMountsInEitherLineOrder) {
    const LayoutCase &c = GetParam();
    // The reversed pass puts child mounts before their parents, so a layout that relied on having
    // met the parent already would fail here.
    for (const std::string &table : {c.table, reversedLines(c.table)}) {
        DiskLayout layout = diskLayout(parseMountTable(table), c.folder);
        std::vector<std::string> enter = layout.enter;
        std::sort(enter.begin(), enter.end());
        EXPECT_EQ(enter, c.enter);
        EXPECT_EQ(layout.leaveOut, c.leaveOut);
    }
}

// In the first row /media/me/USB is left out although it is ext4 like /home, and /srv/src shows
// part of device 8:2, which /home already brings in. In the btrfs row /home and /srv/h show the
// same subvolume, and /home is entered whichever line comes first. With the folder /home, mounts
// outside it appear in neither list.
INSTANTIATE_TEST_SUITE_P(
    Tables, DiskRecordsLayout,
    testing::Values(LayoutCase{"ext4HomePartition",
                               ext4Table,
                               "/",
                               {"/home", "/srv/my data"},
                               {"/dev", "/home/me/fuse", "/media/me/USB", "/net/share", "/proc", "/snap/core/1",
                                "/srv/src", "/tmp"}},
                    LayoutCase{"btrfsSubvolumes", btrfsTable, "/", {"/home"}, {"/run", "/srv/h"}},
                    LayoutCase{"folderBelowRoot", ext4Table, "/home", {}, {"/home/me/fuse"}},
                    LayoutCase{"noTable", "", "/", {}, {}},
                    // A disk mounted inside a tmpfs is never reached.
                    LayoutCase{"diskUnderTmpfs",
                               "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                               "3 2 8:5 / /tmp/disk rw - ext4 /dev/sda5 rw\n",
                               "/",
                               {},
                               {"/tmp", "/tmp/disk"}},
                    // A second file system mounted over the first at one place hides it.
                    LayoutCase{"overmounted",
                               "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                               "3 2 0:30 / /data rw - tmpfs tmpfs rw\n",
                               "/",
                               {},
                               {"/data"}}),
    [](const testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

TEST(DiskRecords, CapacitySumsEveryEnteredFileSystemOnce) {
    FakeDiskFileSystem disk;
    disk.table = ext4Table;
    // The USB disk and /tmp have figures too, so they would show up in the sums if the layout's
    // choice were ignored: 100 + 500 + 50 gives 650 GiB in total and 40 + 200 + 10 gives 250 GiB
    // free.
    disk.spaces = {{"/", {100 * GiB, 40 * GiB}},
                   {"/home", {500 * GiB, 200 * GiB}},
                   {"/srv/my data", {50 * GiB, 10 * GiB}},
                   {"/media/me/USB", {900 * GiB, 900 * GiB}},
                   {"/tmp", {8 * GiB, 8 * GiB}}};
    std::optional<DiskCapacity> capacity = DiskCapacity::read(disk);
    ASSERT_TRUE(capacity);
    EXPECT_EQ(capacity->total(), 650 * GiB);
    EXPECT_EQ(capacity->free(), 250 * GiB);
    // The fake has no labels here, so the name falls back to a fixed text and labelled() tells the
    // two cases apart.
    EXPECT_EQ(capacity->name(), "Startup disk");
    EXPECT_FALSE(capacity->labelled());

    disk.table = btrfsTable;
    // The three mount points report the same figures because they share device 0:31. Adding up /
    // and the entered /home would give 200 GiB.
    disk.spaces = {{"/", {100 * GiB, 40 * GiB}}, {"/home", {100 * GiB, 40 * GiB}}, {"/srv/h", {100 * GiB, 40 * GiB}}};
    capacity = DiskCapacity::read(disk);
    ASSERT_TRUE(capacity);
    EXPECT_EQ(capacity->total(), 100 * GiB) << "one btrfs file system behind three mount points";
}

TEST(DiskRecords, CapacityNamesTheRootDiskByItsLabel) {
    FakeDiskFileSystem disk;
    disk.table = ext4Table;
    // Entered file systems without figures, here /home and /srv/my data, do not make the read
    // fail.
    disk.spaces = {{"/", {100, 40}}};
    // The label is looked up by the source of the mount at /, which is /dev/sda1; the one of
    // /dev/sda2 must not be taken.
    disk.labels = {{"/dev/sda1", "My\\x20Disk"}, {"/dev/sda2", "Home"}};
    EXPECT_EQ(DiskCapacity::read(disk)->name(), "My Disk");
    // \x2f decodes to a slash. The trailing \x2 is one hex digit short and stays as written.
    EXPECT_EQ(decodedLabel("a\\x2fb\\x2"), "a/b\\x2");
}

TEST(DiskRecords, CapacityNeedsAMeasurableRoot) {
    FakeDiskFileSystem disk;
    EXPECT_FALSE(DiskCapacity::read(disk)) << "no statvfs of /";
    disk.spaces = {{"/", {0, 0}}};
    EXPECT_FALSE(DiskCapacity::read(disk)) << "a total of 0";
    // The bound on free space also holds on the way through read: 400 free of 100 becomes 100 free
    // and 0 used.
    disk.spaces = {{"/", {100, 400}}};
    std::optional<DiskCapacity> capacity = DiskCapacity::read(disk);
    ASSERT_TRUE(capacity) << "no mount table: / alone";
    EXPECT_EQ(capacity->free(), 100u);
    EXPECT_EQ(capacity->used(), 0u);
}

// statvfs figures and what `df -B1` prints for them.
struct VolumeCase {
    const char *name;
    // freeBlocks includes the blocks reserved for the superuser and availableBlocks leaves them
    // out. The gap between them counts as neither used nor available.
    fsblkcnt_t blocks, freeBlocks, availableBlocks;
    unsigned long fragment;
    std::uint64_t dfUsed, dfAvailable;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// VolumeCase. Failures then print the row's name instead of its raw bytes.
void PrintTo(const VolumeCase &volume, std::ostream *out) {
    *out << volume.name;
}

class CapacityAsDfCounts : public testing::TestWithParam<VolumeCase> {};

TEST_P(CapacityAsDfCounts, UsedFreeAndTotal) {
    const VolumeCase &volume = GetParam();
    // The struct keyword is needed because statvfs is also the name of a function; the braces zero
    // the fields not set below.
    struct statvfs figures {};
    figures.f_blocks = volume.blocks;
    figures.f_bfree = volume.freeBlocks;
    figures.f_bavail = volume.availableBlocks;
    figures.f_frsize = volume.fragment;
    figures.f_bsize = 4 * volume.fragment; // df counts fragments, not the preferred block size
    FakeDiskFileSystem disk;
    disk.spaces = {{"/", volumeSpace(figures)}};
    std::optional<DiskCapacity> capacity = DiskCapacity::read(disk);
    ASSERT_TRUE(capacity);
    EXPECT_EQ(capacity->used(), volume.dfUsed);
    EXPECT_EQ(capacity->free(), volume.dfAvailable);
    // The total leaves the reserve out: the row with the 5 % reserve gives 40 + 55 = 95 GiB,
    // although the volume has 100 GiB of blocks.
    EXPECT_EQ(capacity->total(), volume.dfUsed + volume.dfAvailable);
}

// Used is blocks minus free blocks, available is f_bavail, both times the fragment size. The row
// noReserve gives (1000 - 250) * 1024 used; full still gives 960 * 4096 used, since its 40 free
// blocks are not available to ordinary users.
INSTANTIATE_TEST_SUITE_P(
    , CapacityAsDfCounts,
    testing::Values(
        // An ext4 root with most of its free blocks reserved (df: 17371426816 used, 85373853696 available).
        VolumeCase{"largeReserve", 66053021, 61811950, 20843226, 4096, 17371426816, 85373853696},
        // The usual 5 % reserve of a 100 GiB ext4 volume, 40 GiB used.
        VolumeCase{"fivePercentReserved", 26214400, 15728640, 14417920, 4096, 40 * GiB, 55 * GiB},
        VolumeCase{"noReserve", 1000, 250, 250, 1024, 750 * 1024, 250 * 1024},
        VolumeCase{"full", 1000, 40, 0, 4096, 960 * 4096, 0},
        // A free count above the size is read as nothing used, never as a wrapped figure.
        VolumeCase{"freeAboveSize", 1000, 1200, 900, 512, 0, 900 * 512}),
    [](const testing::TestParamInfo<VolumeCase> &info) { return std::string(info.param.name); });

TEST(DiskRecords, PublishedEntriesOfEqualBytesComeInPathOrder) {
    FakeDiskFileSystem disk;
    // Library is listed before Applications, so the tie at 4096 bytes has to be settled by path
    // and cannot pass on the order of arrival.
    disk.entries = {{"/data", CX_DISK_DIRECTORY, 4096},
                    {"/data/Library", CX_DISK_DIRECTORY, 4096},
                    {"/data/Applications", CX_DISK_DIRECTORY, 4096},
                    {"/data/big", CX_DISK_FILE, 8192}};
    DiskUsageScanner scanner(std::make_shared<StorageCancellation>(), std::nullopt, 1e9, disk);
    DiskUsageScan scan = scanner.scan("/data", nullptr, {});
    ASSERT_EQ(scan.entries.size(), 3u);
    EXPECT_EQ(scan.entries[0].path, "/data/big");
    EXPECT_EQ(scan.entries[1].path, "/data/Applications");
    EXPECT_EQ(scan.entries[2].path, "/data/Library");
    // 8192 + 4096 + 4096; the 4096 bytes of /data itself are not part of the sum.
    EXPECT_EQ(scan.bytes(), 16384u);
}

} // namespace
} // namespace disk_records_tests
