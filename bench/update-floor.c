/* update-floor: the least work a durable, crash-safe update of the driver's list can do,
 * the reference that bench/update.sh holds the tool against. It reads the list whole into
 * one buffer sized by fstat, finds each named array's first entry with memmem, writes the
 * list's own slices and the new entries with writev to a temporary file beside it, syncs
 * that file, renames it over the list and syncs the directory. No checks beyond those a
 * correct result needs: no lock, no refusal of odd lists, no kept attributes.
 *
 * usage: update-floor LIST NAME=VALUE...
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

enum { cMaxArrays = 16 };

struct Insertion {
    size_t offset;
    char entry[512];
    size_t size;
};

static int Fail(const char* what) {
    perror(what);
    return 1;
}

static int SyncFile(int fd) {
#ifdef F_FULLFSYNC
    if (fcntl(fd, F_FULLFSYNC) == 0) {
        return 0;
    }
#endif
    return fsync(fd);
}

static int ByOffset(const void* one, const void* other) {
    const struct Insertion* a = one;
    const struct Insertion* b = other;
    return a->offset < b->offset ? -1 : a->offset > b->offset;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc - 2 > cMaxArrays) {
        fputs("usage: update-floor LIST NAME=VALUE...\n", stderr);
        return 2;
    }
    const char* path = argv[1];
    const int fd = open(path, O_RDONLY);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        return Fail(path);
    }
    const size_t size = (size_t)status.st_size;
    char* text = malloc(size + 1);
    size_t done = 0;
    while (text != NULL && done < size) {
        const ssize_t got = read(fd, text + done, size - done);
        if (got <= 0) {
            return Fail("read");
        }
        done += (size_t)got;
    }
    if (text == NULL) {
        return Fail("malloc");
    }
    close(fd);

    struct Insertion insertions[cMaxArrays];
    const int count = argc - 2;
    for (int index = 0; index < count; ++index) {
        const char* pair = argv[index + 2];
        const char* equals = strchr(pair, '=');
        if (equals == NULL) {
            fputs("update-floor: NAME=VALUE expected\n", stderr);
            return 2;
        }
        const char* name = memmem(text, size, pair, (size_t)(equals - pair));
        const char* entry = name == NULL ? NULL : memmem(name, size - (size_t)(name - text), "<string>", 8);
        if (entry == NULL) {
            fprintf(stderr, "update-floor: no array for %s\n", pair);
            return 1;
        }
        insertions[index].offset = (size_t)(entry - text);
        const int written = snprintf(insertions[index].entry, sizeof insertions[index].entry,
                                     "<string>%s</string>\n\t\t", equals + 1);
        insertions[index].size = (size_t)written;
    }
    qsort(insertions, (size_t)count, sizeof insertions[0], ByOffset);

    struct iovec pieces[2 * cMaxArrays + 1];
    int pieceCount = 0;
    size_t from = 0;
    for (int index = 0; index < count; ++index) {
        pieces[pieceCount++] = (struct iovec){text + from, insertions[index].offset - from};
        pieces[pieceCount++] = (struct iovec){insertions[index].entry, insertions[index].size};
        from = insertions[index].offset;
    }
    pieces[pieceCount++] = (struct iovec){text + from, size - from};

    char temporary[4096];
    snprintf(temporary, sizeof temporary, "%s.floor-%ld", path, (long)getpid());
    const int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (out < 0) {
        return Fail(temporary);
    }
    struct iovec* next = pieces;
    int left = pieceCount;
    while (left > 0) {
        ssize_t wrote = writev(out, next, left);
        if (wrote < 0) {
            return Fail("writev");
        }
        while (left > 0 && (size_t)wrote >= next->iov_len) {
            wrote -= (ssize_t)next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = (char*)next->iov_base + wrote;
            next->iov_len -= (size_t)wrote;
        }
    }
    if (SyncFile(out) != 0 || close(out) != 0 || rename(temporary, path) != 0) {
        return Fail(temporary);
    }
    char folderPath[4096];
    snprintf(folderPath, sizeof folderPath, "%s", path);
    const int folder = open(dirname(folderPath), O_RDONLY);
    if (folder < 0 || fsync(folder) != 0) {
        return Fail("directory");
    }
    close(folder);
    free(text);
    return 0;
}
