// The calls the web backend (shell/platform/web/WebBackend.cpp) makes into the page; the page
// (web/site/dxtest-page.js) hands its side over as Module.dxtestPage when it creates the module.
mergeInto(LibraryManager.library, {
  // The finished picture: 640 x 480 RGBA bytes at the address, row after row, of which the rows
  // from firstRow on (rows of them) have changed since the last one.
  dxweb_present: function (rgba, firstRow, rows) {
    Module['dxtestPage'].present(HEAPU8, rgba, firstRow, rows);
  },
  // An error box: title and text as UTF-8.
  dxweb_show_error: function (title, text) {
    Module['dxtestPage'].showError(UTF8ToString(title), UTF8ToString(text));
  },
  dxweb_set_title: function (title) {
    document.title = UTF8ToString(title);
  },
  dxweb_leave_full_screen: function () {
    if (document.fullscreenElement)
      document.exitFullscreen();
  },
});
