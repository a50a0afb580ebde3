/* The bench's floor for tq mount: a FUSE file system that shows a folder's
 * tree (names, folders and sizes, read once at its start) and answers every
 * read from memory, with the cache settings tq mount asks for: entries and
 * attributes kept an hour, no open or opendir where the kernel can do
 * without, every listing with its entries' attributes, and the small files
 * of a folder just listed put in the kernel's cache at the end of the
 * listing, with tq's bounds. Whatever tq mount does beyond this is tq's own
 * cost. The files' bytes are a fixed pattern, not the tree's.
 *
 * Usage: tq_nullfs [-t THREADS] [-n] TREE MOUNTPOINT
 *   -t N  libfuse's multi-threaded loop with at most N threads (default 4,
 *         as tq mount); 0 for its single-threaded loop
 *   -n    put nothing in the cache unasked
 * Runs in the foreground until unmounted or sent SIGTERM. */
#define FUSE_USE_VERSION 34
#include <dirent.h>
#include <errno.h>
#include <fuse_lowlevel.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define CACHE_SECONDS 3600.0
#define STORE_LARGEST (128 * 1024)     /* kMountStoreLargest */
#define STORE_BYTES (16 * 1024 * 1024) /* kMountStoreBytes */
#define PATTERN_PERIOD (1024 * 1024)

struct node {
  char* name;
  uint32_t parent;
  int folder;
  uint64_t size;
  uint32_t* children;
  uint32_t count;
  uint32_t room;
};

static struct node* nodes;
static uint32_t nodeCount;
static uint32_t nodeRoom;
static char* pattern; /* PATTERN_PERIOD bytes and as many again, so any read of a request's size fits */
static int storing = 1;
static struct fuse_session* session;

static uint32_t addNode(uint32_t parent, const char* name, int folder, uint64_t size) {
  if (nodeCount == nodeRoom) {
    nodeRoom = nodeRoom ? 2 * nodeRoom : 1024;
    nodes = realloc(nodes, nodeRoom * sizeof *nodes);
  }
  const uint32_t number = nodeCount++;
  nodes[number] = (struct node){strdup(name), parent, folder, size, NULL, 0, 0};
  if (number != 0) {
    struct node* up = &nodes[parent];
    if (up->count == up->room) {
      up->room = up->room ? 2 * up->room : 16;
      up->children = realloc(up->children, up->room * sizeof *up->children);
    }
    up->children[up->count++] = number;
  }
  return number;
}

static void scan(const char* path, uint32_t folder) {
  DIR* listing = opendir(path);
  if (listing == NULL) {
    perror(path);
    exit(1);
  }
  for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    char inner[4096];
    snprintf(inner, sizeof inner, "%s/%s", path, entry->d_name);
    struct stat st;
    if (lstat(inner, &st) != 0) {
      perror(inner);
      exit(1);
    }
    if (S_ISDIR(st.st_mode)) {
      scan(inner, addNode(folder, entry->d_name, 1, 0));
    } else if (S_ISREG(st.st_mode)) {
      addNode(folder, entry->d_name, 0, (uint64_t)st.st_size);
    }
  }
  closedir(listing);
}

static const struct node* nodeOf(fuse_ino_t inode) {
  return inode >= 1 && inode <= nodeCount ? &nodes[inode - 1] : NULL;
}

static struct stat attributesOf(fuse_ino_t inode) {
  const struct node* node = nodeOf(inode);
  struct stat st;
  memset(&st, 0, sizeof st);
  st.st_ino = inode;
  st.st_uid = getuid();
  st.st_gid = getgid();
  st.st_blksize = 4096;
  if (node->folder) {
    st.st_mode = S_IFDIR | 0555;
    st.st_nlink = 2;
  } else {
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = (off_t)node->size;
    st.st_blocks = (blkcnt_t)((node->size + 511) / 512);
  }
  return st;
}

/* No open or opendir: the kernel, told they are not there, opens every file
 * and folder itself, keeping their pages and listings. */
static void onInit(void* data, struct fuse_conn_info* connection) {
  (void)data;
  const unsigned withoutOpen = FUSE_CAP_NO_OPEN_SUPPORT | FUSE_CAP_NO_OPENDIR_SUPPORT;
  connection->want |= connection->capable & (withoutOpen | FUSE_CAP_READDIRPLUS);
  connection->want &= ~(unsigned)FUSE_CAP_READDIRPLUS_AUTO;
}

static void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const struct node* folder = nodeOf(parent);
  if (folder == NULL || !folder->folder) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  for (uint32_t k = 0; k < folder->count; ++k) {
    if (strcmp(nodes[folder->children[k]].name, name) == 0) {
      struct fuse_entry_param entry;
      memset(&entry, 0, sizeof entry);
      entry.ino = folder->children[k] + 1;
      entry.attr = attributesOf(entry.ino);
      entry.attr_timeout = CACHE_SECONDS;
      entry.entry_timeout = CACHE_SECONDS;
      fuse_reply_entry(request, &entry);
      return;
    }
  }
  fuse_reply_err(request, ENOENT);
}

static void onGetattr(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  (void)info;
  if (nodeOf(inode) == NULL) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  const struct stat st = attributesOf(inode);
  fuse_reply_attr(request, &st, CACHE_SECONDS);
}

static void onRead(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, struct fuse_file_info* info) {
  (void)info;
  const struct node* node = nodeOf(inode);
  if (node == NULL || node->folder) {
    fuse_reply_err(request, EISDIR);
    return;
  }
  if (offset < 0 || (uint64_t)offset >= node->size) {
    fuse_reply_buf(request, NULL, 0);
    return;
  }
  size_t wanted = node->size - (uint64_t)offset < size ? (size_t)(node->size - (uint64_t)offset) : size;
  if (wanted > PATTERN_PERIOD) {
    wanted = PATTERN_PERIOD;
  }
  fuse_reply_buf(request, pattern + offset % PATTERN_PERIOD, wanted);
}

static void storeSmallFiles(const struct node* folder) {
  uint64_t stored = 0;
  for (uint32_t k = 0; k < folder->count; ++k) {
    const struct node* node = &nodes[folder->children[k]];
    if (node->folder || node->size == 0 || node->size > STORE_LARGEST || stored + node->size > STORE_BYTES) {
      continue;
    }
    struct fuse_bufvec bytes = FUSE_BUFVEC_INIT(node->size);
    bytes.buf[0].mem = pattern;
    fuse_lowlevel_notify_store(session, folder->children[k] + 1, 0, &bytes, 0);
    stored += node->size;
  }
}

static void onReaddirplus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                          struct fuse_file_info* info) {
  (void)info;
  const struct node* folder = nodeOf(inode);
  if (folder == NULL || !folder->folder) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  size_t first = offset > 0 ? (size_t)offset : 0;
  if (first >= folder->count + 2) {
    if (storing) {
      storeSmallFiles(folder);
    }
    fuse_reply_buf(request, NULL, 0);
    return;
  }
  char* listing = malloc(size);
  size_t used = 0;
  for (size_t k = first; k < folder->count + 2; ++k) {
    struct fuse_entry_param entry;
    memset(&entry, 0, sizeof entry);
    const char* name = k == 0 ? "." : "..";
    if (k < 2) {
      entry.attr.st_ino = k == 0 ? inode : folder->parent + 1;
      entry.attr.st_mode = S_IFDIR;
    } else {
      entry.ino = folder->children[k - 2] + 1;
      name = nodes[entry.ino - 1].name;
      entry.attr = attributesOf(entry.ino);
      entry.attr_timeout = CACHE_SECONDS;
      entry.entry_timeout = CACHE_SECONDS;
    }
    const size_t needed = fuse_add_direntry_plus(request, listing + used, size - used, name, &entry, (off_t)(k + 1));
    if (needed > size - used) {
      break;
    }
    used += needed;
  }
  fuse_reply_buf(request, listing, used);
  free(listing);
}

/* The kernel asks for READDIR only where it has no READDIRPLUS. */
static void onReaddir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, struct fuse_file_info* info) {
  (void)inode;
  (void)size;
  (void)offset;
  (void)info;
  fuse_reply_err(request, ENOSYS);
}

static void onOpen(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  (void)inode;
  (void)info;
  fuse_reply_err(request, ENOSYS);
}

static const struct fuse_lowlevel_ops kOperations = {
    .open = onOpen,
    .opendir = onOpen,
    .init = onInit,
    .lookup = onLookup,
    .getattr = onGetattr,
    .read = onRead,
    .readdir = onReaddir,
    .readdirplus = onReaddirplus,
};

int main(int argc, char** argv) {
  int threads = 4;
  int option;
  while ((option = getopt(argc, argv, "t:n")) != -1) {
    if (option == 't') {
      threads = atoi(optarg);
    } else if (option == 'n') {
      storing = 0;
    } else {
      return 2;
    }
  }
  if (argc - optind != 2) {
    fprintf(stderr, "usage: %s [-t THREADS] [-n] TREE MOUNTPOINT\n", argv[0]);
    return 2;
  }
  addNode(0, "", 1, 0);
  scan(argv[optind], 0);
  pattern = malloc(2 * PATTERN_PERIOD);
  for (size_t k = 0; k < 2 * PATTERN_PERIOD; ++k) {
    pattern[k] = (char)(k * 131 + k / 4096);
  }
  char* args[] = {argv[0], "-o", "ro,default_permissions,subtype=tqnull,fsname=tqnull", NULL};
  struct fuse_args arguments = FUSE_ARGS_INIT(3, args);
  session = fuse_session_new(&arguments, &kOperations, sizeof kOperations, NULL);
  if (session == NULL || fuse_set_signal_handlers(session) != 0 || fuse_session_mount(session, argv[optind + 1]) != 0) {
    fprintf(stderr, "%s: cannot mount\n", argv[0]);
    return 1;
  }
  int status = 0;
  if (threads > 0) {
    struct fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, (unsigned)threads);
    status = fuse_session_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
  } else {
    status = fuse_session_loop(session);
  }
  fuse_session_unmount(session);
  fuse_remove_signal_handlers(session);
  fuse_session_destroy(session);
  return status < 0 ? 1 : 0;
}
