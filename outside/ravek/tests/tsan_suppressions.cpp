// Under ThreadSanitizer: the FFmpeg libraries of the system are not instrumented, so the
// atomic reference counts and worker threads inside libavcodec and libavutil look like
// races. Reports whose stacks run through those libraries are theirs, not the engine's.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
  return "race:libavcodec.so\n"
         "race:libavutil.so\n";
}
#endif
