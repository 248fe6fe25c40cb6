// dxtest-render under node sees the real environment (emscripten gives a program a made-up one),
// so that DXTEST_LOG_DIR, XDG_STATE_HOME and HOME place the logs where the native renderer puts
// them instead of under a home folder of emscripten's own.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  Object.assign(ENV, process.env);
});
