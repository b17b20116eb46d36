/* Korvid: an embeddable crypto virtual machine.
 *
 * Every call creates a fresh execution context with its own sandboxed interpreter, runs
 * one script (a Korscript contract or a plain script), prints its results and tears
 * everything down; nothing survives from one call to the next. Any number of threads may
 * call at once: every call has its own state.
 *
 * Texts are NUL-terminated. A null or empty conf, keys or data means none. The result of
 * the four exec functions is 0 on success and 1 on failure. */
#ifndef KORVID_H
#define KORVID_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct kor_context;
typedef struct kor_context kor_context;

/* Run a Korscript contract (at most 16000 bytes). Output goes to standard output, the
 * log to standard error. */
int korscript_exec(const char *script, const char *conf, const char *keys, const char *data);

/* Run a plain script in the sandbox. */
int korvid_exec(const char *script, const char *conf, const char *keys, const char *data);

/* As above, with script output written into stdout_buf (at most stdout_len bytes, always
 * NUL-terminated once written; output that does not fit is cut and the call goes on).
 * A non-null stderr_buf selects buffered diagnostics: script diagnostics go to the log,
 * and stderr_buf itself is left as the caller gave it. */
int korscript_exec_tobuf(const char *script, const char *conf, const char *keys, const char *data,
                         char *stdout_buf, size_t stdout_len, char *stderr_buf, size_t stderr_len);
int korvid_exec_tobuf(const char *script, const char *conf, const char *keys, const char *data,
                      char *stdout_buf, size_t stdout_len, char *stderr_buf, size_t stderr_len);

/* The steps of a call, for hosts that place their own buffers between them: kor_init,
 * then one exec function once, then kor_teardown. kor_init returns null on failure. */
kor_context *kor_init(const char *conf, const char *keys, const char *data);
int kor_exec_korscript(kor_context *ctx, const char *contract);
int kor_exec_script(kor_context *ctx, const char *script);
void kor_teardown(kor_context *ctx);

#ifdef __cplusplus
}
#endif

#endif
