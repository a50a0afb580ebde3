/* The bridge between tq and libfuse3: a small module that links libfuse3 and
 * that tq loads for mount alone, so that every other command starts without
 * libfuse3 and the libraries it pulls in. It is written in C, so that it
 * brings no C++ runtime of its own beside tq's.
 *
 * libfuse reaches a session's own data from a request only through one of its
 * functions; the bridge answers each request by handing it to tq's handler
 * together with tq's state, so that tq keeps nothing outside the session. */
#ifndef TQ_FUSE_BRIDGE_H
#define TQ_FUSE_BRIDGE_H

#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What tq answers: the low-level operations it serves, each given tq's state. */
struct tq_fuse_handlers {
  void (*init)(void* state, struct fuse_conn_info* connection);
  void (*lookup)(void* state, fuse_req_t request, fuse_ino_t parent, const char* name);
  void (*getattr)(void* state, fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info);
  void (*open)(void* state, fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info);
  void (*opendir)(void* state, fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info);
  void (*read)(void* state, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
               struct fuse_file_info* info);
  void (*readdir)(void* state, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                  struct fuse_file_info* info);
  void (*readdirplus)(void* state, fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset,
                      struct fuse_file_info* info);
  /* Once, from the thread that found it, when the session has ended (the
   * folder unmounted, the connection lost). */
  void (*ended)(void* state);
};

/* A session's handlers and state; it must outlive the session. */
struct tq_fuse_target {
  const struct tq_fuse_handlers* handlers;
  void* state;
};

/* The threads that serve a session's requests, each receiving and answering
 * one at a time with a buffer of its own. */
struct tq_fuse_workers;

/* libfuse's calls that tq makes. session_new serves the target's handlers,
 * libfuse's own log lines silenced: tq words every failure itself. */
struct tq_fuse_calls {
  struct fuse_session* (*session_new)(struct fuse_args* arguments, struct tq_fuse_target* target);
  int (*session_mount)(struct fuse_session* session, const char* folder);
  void (*session_unmount)(struct fuse_session* session);
  void (*session_destroy)(struct fuse_session* session);
  int (*session_fd)(struct fuse_session* session);
  int (*session_exited)(struct fuse_session* session);
  int (*session_receive_buf)(struct fuse_session* session, struct fuse_buf* buffer);
  void (*session_process_buf)(struct fuse_session* session, const struct fuse_buf* buffer);
  void (*opt_free_args)(struct fuse_args* arguments);
  int (*reply_err)(fuse_req_t request, int error);
  int (*reply_entry)(fuse_req_t request, const struct fuse_entry_param* entry);
  int (*reply_attr)(fuse_req_t request, const struct stat* attributes, double timeout);
  int (*reply_open)(fuse_req_t request, const struct fuse_file_info* info);
  int (*reply_buf)(fuse_req_t request, const char* bytes, size_t size);
  size_t (*add_direntry)(fuse_req_t request, char* into, size_t room, const char* name, const struct stat* attributes,
                         off_t next);
  size_t (*add_direntry_plus)(fuse_req_t request, char* into, size_t room, const char* name,
                              const struct fuse_entry_param* entry, off_t next);
  int (*reply_data)(fuse_req_t request, struct fuse_bufvec* data, enum fuse_buf_copy_flags flags);
  int (*notify_store)(struct fuse_session* session, fuse_ino_t inode, off_t offset, struct fuse_bufvec* data,
                      enum fuse_buf_copy_flags flags);
  /* count threads started on the session of the target, or NULL with errno
   * where none could be; each ends with the session and calls its ended
   * handler. */
  struct tq_fuse_workers* (*workers_start)(struct fuse_session* session, struct tq_fuse_target* target, unsigned count);
  /* Ends the session and every thread (those waiting for a request are
   * cancelled there, nowhere else) and frees them. */
  void (*workers_stop)(struct tq_fuse_workers* workers);
};

/* The module's one entry, by this name. */
#define TQ_FUSE_BRIDGE_ENTRY "tq_fuse_bridge"
const struct tq_fuse_calls* tq_fuse_bridge(void);

#ifdef __cplusplus
}
#endif

#endif
