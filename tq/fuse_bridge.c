/* The module that links libfuse3 for tq mount (fuse_bridge.h says why). */
#include "tq/fuse_bridge.h"

#include <stdarg.h>

/* The user data is the pointer sessionNew gave to fuse_session_new, so the cast is right only
   while that call passes a tq_fuse_target. */
static const struct tq_fuse_target* targetOf(fuse_req_t request) {
  return (const struct tq_fuse_target*)fuse_req_userdata(request);
}

/* libfuse calls init without a request and passes the user data directly, so targetOf has no part
   here. */
static void onInit(void* data, struct fuse_conn_info* connection) {
  const struct tq_fuse_target* target = (const struct tq_fuse_target*)data;
  target->handlers->init(target->state, connection);
}

/* Nothing is replied here or in the callbacks below: the handler takes over the request and has to
   see that it is answered, or the caller in the kernel keeps waiting. */
static void onLookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->lookup(target->state, request, parent, name);
}

static void onGetattr(fuse_req_t request, fuse_ino_t inode, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->getattr(target->state, request, inode, info);
}

/* The handler gets libfuse's own info structure, so what it sets there can go straight into
   reply_open. */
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

/* The offset is 0 at the start of a folder and otherwise a value that an earlier add_direntry call
   was given as next, so the handler must be able to resume from it. */
static void onReaddir(fuse_req_t request, fuse_ino_t inode, size_t size, off_t offset, struct fuse_file_info* info) {
  const struct tq_fuse_target* target = targetOf(request);
  target->handlers->readdir(target->state, request, inode, size, offset, info);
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
};

/* Matches libfuse's log callback type and drops the message unformatted. */
static void quietLog(enum fuse_log_level level, const char* format, va_list arguments) {
  (void)level;
  (void)format;
  (void)arguments;
}

/* The log function is replaced first, so that complaints about the arguments while the session is
   made are silenced too. It is set for the whole process, not for one session. The size of the
   table tells libfuse which operations this build knows. */
static struct fuse_session* sessionNew(struct fuse_args* arguments, struct tq_fuse_target* target) {
  fuse_set_log_func(quietLog);
  return fuse_session_new(arguments, &kOperations, sizeof kOperations, target);
}

/* Only session_new goes through a wrapper; the other entries are libfuse's functions themselves,
   so their own rules on results and ownership apply. */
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
};

/* Default visibility keeps the symbol findable by name even in a build that hides symbols, and the
   name must stay equal to TQ_FUSE_BRIDGE_ENTRY. The table is static, so the pointer holds while
   the module is loaded. */
__attribute__((visibility("default"))) const struct tq_fuse_calls* tq_fuse_bridge(void) { return &kCalls; }
