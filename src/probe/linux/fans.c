/*
 * Fan speeds from the hwmon class: fan<N>_input (rpm) of every hwmon<M> device
 * with its fan<N>_max, in M then N order, at most CX_FANS_MAX.
 */
#include "probe/cx_probe.h"
#include "probe/linux/probe_internal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

/* Collects pairs of hwmon and fan numbers first and reads speeds only after sorting them, so ids
   don't depend on directory order. cx_fans owns the array, list_fans fills it through
   list_device_fans, and read_speed rebuilds each path from a pair. A current speed that can't be
   read or exceeds the limit fails the whole call, while an unusable maximum is just reported as 0. */
enum { FAN_SPEED_LIMIT = 20000 };

typedef struct FanFile {
    uint32_t hwmon;
    uint32_t fan;
} FanFile;

/* "prefix<digits>suffix" → digits; false for anything else. */
static bool numbered_name(const char *name, const char *prefix, const char *suffix, uint32_t *number) {
    size_t length = strlen(prefix);
    if (strncmp(name, prefix, length) != 0)
        return false;
    const char *cursor = name + length;
    uint64_t value;
    /* What follows the digits must equal the suffix exactly: with "fan" and "_input", "fan2_input"
       gives 2, but "fan2_max" is refused. */
    if (!probe_parse_u64(&cursor, &value) || value > UINT32_MAX || strcmp(cursor, suffix) != 0)
        return false;
    *number = (uint32_t)value;
    return true;
}

/* Orders numerically, so hwmon2 comes before hwmon10. Comparing instead of subtracting avoids
   unsigned differences that wrap. */
static int compare_fans(const void *left, const void *right) {
    const FanFile *a = left, *b = right;
    if (a->hwmon != b->hwmon)
        return a->hwmon < b->hwmon ? -1 : 1;
    return a->fan < b->fan ? -1 : (a->fan > b->fan);
}

/* Adds the fans of one hwmon device; keeps at most `limit` entries. */
static void list_device_fans(uint32_t hwmon, FanFile *files, size_t *count, size_t limit) {
    char path[CX_PATH_SIZE];
    if (probe_path(path, sizeof path, "/sys/class/hwmon/hwmon%u", hwmon) != 0)
        return;
    DIR *device = opendir(path);
    if (device == NULL)
        return;
    struct dirent *entry;
    uint32_t fan;
    /* The count runs on across devices, so the limit caps the total and not each device's share.
       It is tested before the write, which keeps the index inside the array. */
    while (*count < limit && (entry = readdir(device)) != NULL)
        if (numbered_name(entry->d_name, "fan", "_input", &fan))
            files[(*count)++] = (FanFile){hwmon, fan};
    closedir(device);
}

/* All fan files, sorted; a bounded array so a strange sysfs cannot grow it. */
static size_t list_fans(FanFile *files, size_t limit) {
    char path[CX_PATH_SIZE];
    uint32_t devices[256];
    size_t device_count = 0, count = 0;
    if (probe_path(path, sizeof path, "/sys/class/hwmon") != 0)
        return 0;
    DIR *class = opendir(path);
    if (class == NULL)
        return 0;
    struct dirent *entry;
    uint32_t hwmon;
    while (device_count < sizeof devices / sizeof devices[0] && (entry = readdir(class)) != NULL)
        if (numbered_name(entry->d_name, "hwmon", "", &hwmon))
            devices[device_count++] = hwmon;
    closedir(class);
    /* Device numbers were gathered beforehand, so the class directory is already closed when the
       device directories are opened one by one. */
    for (size_t index = 0; index < device_count; index++)
        list_device_fans(devices[index], files, &count, limit);
    qsort(files, count, sizeof *files, compare_fans);
    return count;
}

static bool read_speed(const FanFile *file, const char *suffix, double *rpm) {
    char path[CX_PATH_SIZE];
    char text[64];
    if (probe_path(path, sizeof path, "/sys/class/hwmon/hwmon%u/fan%u%s", file->hwmon, file->fan, suffix) != 0 ||
        probe_read_file(AT_FDCWD, path, text, sizeof text, 0) <= 0)
        return false;
    const char *cursor = probe_skip_blanks(text);
    uint64_t value;
    /* Only a newline or the end of the text may follow the number: "1200\n" reads as 1200, "1200
       rpm" is refused. */
    if (!probe_parse_u64(&cursor, &value) || (*cursor != '\n' && *cursor != '\0'))
        return false;
    *rpm = (double)value;
    return true;
}

int cx_fans(CXFan *fans, int32_t capacity) {
    enum { FILE_LIMIT = 1024 };
    if (fans == NULL || capacity < 1)
        return -1;
    FanFile *files = malloc(FILE_LIMIT * sizeof *files);
    if (files == NULL)
        return -1;
    size_t found = list_fans(files, FILE_LIMIT);
    /* Finding no fan counts as failure: -1 passes the capacity check unchanged, skips the loop and
       still reaches the free below. */
    int count = found == 0 ? -1 : (int)(found < CX_FANS_MAX ? found : CX_FANS_MAX);
    if (count > capacity)
        count = capacity;
    for (int index = 0; index < count; index++) {
        CXFan *fan = &fans[index];
        double maximum;
        fan->id = index;
        fan->maximum = 0;
        /* One bad speed discards the result; entries already written to fans then mean nothing,
           since the caller gets -1. */
        if (!read_speed(&files[index], "_input", &fan->rpm) || fan->rpm > FAN_SPEED_LIMIT) {
            count = -1;
            break;
        }
        /* A maximum below the current speed is not believed: 1000 against a reading of 1200 leaves
           the field at 0. */
        if (read_speed(&files[index], "_max", &maximum) && maximum > 0 && maximum <= FAN_SPEED_LIMIT &&
            maximum >= fan->rpm)
            fan->maximum = maximum;
    }
    free(files);
    return count;
}
