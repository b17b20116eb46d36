// The Java entry point: trellis.korvid.Korvid.korvid(script, conf, keys, data) runs a
// contract and returns what it printed.
#include <jni.h>

#include <vector>

#include "kor_log.h"
#include "korvid.h"

namespace {
// The modified-UTF-8 bytes of a Java string, released when the call ends.
struct java_text {
  JNIEnv *env;
  jstring str;
  const char *bytes;
  java_text(JNIEnv *e, jstring s)
      : env(e), str(s), bytes(s ? e->GetStringUTFChars(s, nullptr) : nullptr) {}
  ~java_text() {
    if (bytes) env->ReleaseStringUTFChars(str, bytes);
  }
  java_text(const java_text &) = delete;
  java_text &operator=(const java_text &) = delete;
};
} // namespace

extern "C" JNIEXPORT jstring JNICALL Java_trellis_korvid_Korvid_korvid(JNIEnv *env, jclass,
                                                                       jstring script, jstring conf,
                                                                       jstring keys, jstring data) {
  // The call's own buffers, so that calls from several Java threads never share one.
  std::vector<char> z_output(KOR_JNI_BUFFER, '\0'), z_error(KOR_JNI_BUFFER, '\0');
  java_text s(env, script), c(env, conf), k(env, keys), d(env, data);
  korscript_exec_tobuf(s.bytes, c.bytes, k.bytes, d.bytes, z_output.data(), z_output.size(),
                       z_error.data(), z_error.size());
  __android_log_print(ANDROID_LOG_WARN, KOR_JAVA_LOG_TAG, "%s", z_error.data());
  return env->NewStringUTF(z_output.data());
}
