// The calls the web backend (backends/web/WebBackend.cpp) makes into the page; the page's
// program side (web/site/dxtest-engine.js) hands them over as Module.dxtestPage when it creates the
// module. They run where the module runs, in a worker or on the page's thread: nothing here
// touches the document.
mergeInto(LibraryManager.library, {
  // The finished picture at the address, row after row (640 x 480 RGBA bytes, or 16-bit words for
  // a session that takes the picture's words), of which the rows from firstRow on (rows of them)
  // have changed since the last one.
  dxweb_present: function (picture, firstRow, rows) {
    Module['dxtestPage'].present(HEAPU8, picture, firstRow, rows);
  },
  // An error box: title and text as UTF-8.
  dxweb_show_error: function (title, text) {
    Module['dxtestPage'].showError(UTF8ToString(title), UTF8ToString(text));
  },
  dxweb_set_title: function (title) {
    Module['dxtestPage'].setTitle(UTF8ToString(title));
  },
  dxweb_leave_full_screen: function () {
    Module['dxtestPage'].leaveFullScreen();
  },
});
