/* The module that links libfuse3 for tq mount (fuse_bridge.h says why). */
#include "tq/bridges/fuse/fuse_bridge.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>

/* The user data is the pointer that sessionNew gave fuse_session_new, so the cast holds for every
   request of such a session, and the target must stay valid as long as the session does. */
static const struct tq_fuse_target* targetOf(fuse_req_t request) {
  return (const struct tq_fuse_target*)fuse_req_userdata(request);
}

/* No request exists at this point, so libfuse passes the session's user data directly and targetOf
   is not needed. */
static void onInit(void* data, struct fuse_conn_info* connection) {
  const struct tq_fuse_target* target = (const struct tq_fuse_target*)data;
  target->handlers->init(target->state, connection);
}

/* Like the forwarders below, this sends no reply itself: the handler owes the request exactly one,
   made through the reply calls in kCalls. */
static void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->lookup(target->state, request, parent, name);
}

/* info can be NULL, as libfuse fills it in only when the kernel sent an open file's handle; it is
   passed on unchecked. */
static void onGetattr(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->getattr(target->state, request, inode, info);
}

static void onOpen(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->open(target->state, request, inode, info);
}

static void onOpendir(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->opendir(target->state, request, inode, info);
}

static void onRead(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->read(target->state, request, inode, size, offset, info);
}

static void onReaddir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->readdir(target->state, request, inode, size, offset, info);
}

static void onReaddirplus(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                          struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->readdirplus(target->state, request, inode, size, offset, info);
}

/* Only what reads: the mount is read-only, so the kernel refuses every change
 * (EROFS) before it reaches tq. */
static const struct fuse_lowlevel_ops kOperations = {
    .init = onInit,
    .lookup = onLookup,
    .getattr = onGetattr,
    .open = onOpen,
    .read = onRead,
    .opendir = onOpendir,
    .readdir = onReaddir,
    .readdirplus = onReaddirplus,
};

static void quietLog(enum fuse_log_level level, const char* format, va_list arguments) {
  (void)level;
  (void)format;
  (void)arguments;
}

/* The log function is set first, so that what fuse_session_new would print, about a bad option for
   instance, is dropped too. That setting holds for the whole process, not for this session alone. */
static struct fuse_session* sessionNew(struct fuse_args* arguments, struct tq_fuse_target* target) {
  fuse_set_log_func(quietLog);
  return fuse_session_new(arguments, &kOperations, sizeof kOperations, target);
}

struct worker {
  struct tq_fuse_workers* workers;
  pthread_t thread;
  struct fuse_buf buffer;
};

/* One allocation holds the group and its workers, and it never moves, since each thread keeps a
   pointer to its own element. count is the number of threads started so far, which is what
   workersStop may cancel and join. */
struct tq_fuse_workers {
  struct fuse_session* session;
  struct tq_fuse_target* target;
  unsigned count;
  int endTold;
  struct worker each[];
};

/* A thread can be cancelled only while it waits for a request, inside
 * libfuse's C frames: never while it answers one, in tq's. */
static void* serveRequests(void* data) {
  struct worker* self = (struct worker*)data;
  struct fuse_session* session = self->workers->session;
  /* A new thread starts with cancellation enabled, so it is turned off before anything else runs. */
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, NULL);
  while (!fuse_session_exited(session)) {
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, NULL);
    const int got = fuse_session_receive_buf(session, &self->buffer);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, NULL);
    /* Nothing was received, so the loop goes round and checks first whether the session has exited
       meanwhile. */
    if (got == -EINTR || got == -EAGAIN) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    fuse_session_process_buf(session, &self->buffer);
  }
  /* Makes the other threads leave their loops after the request they are answering; one still
     blocked in receive stays there until it wakes or is cancelled. */
  fuse_session_exit(session);
  /* The exchange returns the old value: the first thread to arrive gets 0 and calls ended, later
     ones get 1 and skip it. A cancelled thread never gets here. */
  if (!__atomic_exchange_n(&self->workers->endTold, 1, __ATOMIC_ACQ_REL)) {
    self->workers->target->handlers->ended(self->workers->target->state);
  }
  return NULL;
}

/* Must not be called from a worker, which would then have to join itself. workers is invalid
   afterwards. */
static void workersStop(struct tq_fuse_workers* workers) {
  fuse_session_exit(workers->session);
  /* All are cancelled before any is joined, so they wind down side by side. */
  for (unsigned k = 0; k < workers->count; ++k) {
    pthread_cancel(workers->each[k].thread);
  }
  for (unsigned k = 0; k < workers->count; ++k) {
    pthread_join(workers->each[k].thread, NULL);
    /* Freed only after the join, when the thread can no longer use it; a cancelled thread does not
       free it itself. It is still NULL if nothing was ever received. */
    free(workers->each[k].buffer.mem);
  }
  free(workers);
}

/* Small stacks: a request is answered in a few frames, and every thread's
 * stack counts toward the mount's memory only as far as it is touched. */
static struct tq_fuse_workers* workersStart(struct fuse_session* session, struct tq_fuse_target* target,
                                            unsigned count) {
  /* The zeroes matter: count and endTold start at 0, and a NULL buffer.mem makes libfuse allocate
     the buffer at the first receive. */
  struct tq_fuse_workers* workers = calloc(1, sizeof *workers + count * sizeof(struct worker));
  if (workers == NULL) {
    errno = ENOMEM;
    return NULL;
  }
  workers->session = session;
  workers->target = target;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 1024 * 1024);
  for (unsigned k = 0; k < count; ++k) {
    /* Set before the thread exists, because serveRequests reads it at once. */
    workers->each[k].workers = workers;
    const int error = pthread_create(&workers->each[k].thread, &attributes, serveRequests, &workers->each[k]);
    if (error != 0) {
      pthread_attr_destroy(&attributes);
      workersStop(workers);
      /* pthread_create returns its error instead of setting errno, and errno is set last because
         the cleanup may change it. */
      errno = error;
      return NULL;
    }
    /* Raised only once the thread exists: if the third creation fails (k = 2), count is 2 and
       workersStop joins just the first two. */
    workers->count = k + 1;
  }
  pthread_attr_destroy(&attributes);
  return workers;
}

static const struct tq_fuse_calls kCalls = {
    .session_new = sessionNew,
    .session_mount = fuse_session_mount,
    .session_unmount = fuse_session_unmount,
    .session_destroy = fuse_session_destroy,
    .session_fd = fuse_session_fd,
    .session_exited = fuse_session_exited,
    .session_receive_buf = fuse_session_receive_buf,
    .session_process_buf = fuse_session_process_buf,
    .opt_free_args = fuse_opt_free_args,
    .reply_err = fuse_reply_err,
    .reply_entry = fuse_reply_entry,
    .reply_attr = fuse_reply_attr,
    .reply_open = fuse_reply_open,
    .reply_buf = fuse_reply_buf,
    .add_direntry = fuse_add_direntry,
    .add_direntry_plus = fuse_add_direntry_plus,
    .reply_data = fuse_reply_data,
    .notify_store = fuse_lowlevel_notify_store,
    .workers_start = workersStart,
    .workers_stop = workersStop,
};

/* The name must match TQ_FUSE_BRIDGE_ENTRY, by which the loader looks it up, and the attribute
   keeps it exported even if the module is built with hidden symbols. The table is static, so the
   pointer holds while the module stays loaded. */
__attribute__((visibility("default"))) const struct tq_fuse_calls* tq_fuse_bridge(void) { return &kCalls; }
