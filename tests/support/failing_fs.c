/* A file system of one file whose reads fail: the tests' source that cannot
 * be read past a given offset, as a failing disk or a network file system
 * answers.
 *
 *   failing_fs MOUNTPOINT NAME BACKING FAIL_AT
 *
 * serves MOUNTPOINT/NAME with the bytes and size of BACKING; every read that
 * reaches FAIL_AT or beyond answers EIO, whole, so the kernel never takes a
 * short answer for the file's end. It prints "mounted" on standard output
 * once the mount is there, and serves, one request at a time, until
 * SIGTERM or SIGINT, then unmounts. */
#define FUSE_USE_VERSION 34
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char* servedName;
static int backing = -1;
static off_t backingSize;
static off_t failAt;

static int isServed(const char* path) { return path[0] == '/' && strcmp(path + 1, servedName) == 0; }

static int onGetattr(const char* path, struct stat* attributes, struct fuse_file_info* info) {
  (void)info;
  memset(attributes, 0, sizeof *attributes);
  if (strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  if (!isServed(path)) {
    return -ENOENT;
  }
  attributes->st_mode = S_IFREG | 0644;
  attributes->st_nlink = 1;
  attributes->st_size = backingSize;
  attributes->st_blocks = (backingSize + 511) / 512;
  return 0;
}

static int onReaddir(const char* path, void* listing, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* info,
                     enum fuse_readdir_flags flags) {
  (void)offset;
  (void)info;
  (void)flags;
  if (strcmp(path, "/") != 0) {
    return -ENOENT;
  }
  fill(listing, ".", NULL, 0, 0);
  fill(listing, "..", NULL, 0, 0);
  fill(listing, servedName, NULL, 0, 0);
  return 0;
}

static int onOpen(const char* path, struct fuse_file_info* info) {
  if (!isServed(path)) {
    return -ENOENT;
  }
  return (info->flags & O_ACCMODE) == O_RDONLY ? 0 : -EROFS;
}

static int onRead(const char* path, char* bytes, size_t size, off_t offset, struct fuse_file_info* info) {
  (void)info;
  if (!isServed(path)) {
    return -ENOENT;
  }
  if (offset >= backingSize) {
    return 0;
  }
  if ((off_t)size > backingSize - offset) {
    size = (size_t)(backingSize - offset);
  }
  if (offset + (off_t)size > failAt) {
    return -EIO;
  }
  const ssize_t got = pread(backing, bytes, size, offset);
  return got < 0 ? -errno : (int)got;
}

int main(int count, char** words) {
  if (count != 5) {
    fprintf(stderr, "usage: failing_fs MOUNTPOINT NAME BACKING FAIL_AT\n");
    return 2;
  }
  servedName = words[2];
  backing = open(words[3], O_RDONLY);
  struct stat looked;
  if (backing < 0 || fstat(backing, &looked) != 0) {
    perror(words[3]);
    return 1;
  }
  backingSize = looked.st_size;
  failAt = (off_t)strtoll(words[4], NULL, 10);

  static const struct fuse_operations operations = {
      .getattr = onGetattr, .readdir = onReaddir, .open = onOpen, .read = onRead};
  char* arguments[] = {words[0], NULL};
  struct fuse_args args = FUSE_ARGS_INIT(1, arguments);
  struct fuse* fuse = fuse_new(&args, &operations, sizeof operations, NULL);
  if (fuse == NULL) {
    return 1;
  }
  if (fuse_mount(fuse, words[1]) != 0) {
    fuse_destroy(fuse);
    return 1;
  }
  struct fuse_session* session = fuse_get_session(fuse);
  int status = 1;
  if (fuse_set_signal_handlers(session) == 0) {
    printf("mounted\n");
    fflush(stdout);
    status = fuse_loop(fuse) == 0 ? 0 : 1;
    fuse_remove_signal_handlers(session);
  }
  fuse_unmount(fuse);
  fuse_destroy(fuse);
  return status;
}
