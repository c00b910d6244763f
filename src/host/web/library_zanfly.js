// The page's side of the machine's sleeps (linked into the module with --js-library). A sleep
// gives the page's thread back to the browser through Asyncify and ends at its timer or when the
// machine asks to be woken (a key, an event that concerns a waiter); the wake-up runs after the
// page's current task, never inside another call into the module.
mergeInto(LibraryManager.library, {
  // A sleep of 0 ms ends through a message to itself, which the browser delivers as soon as the
  // tasks before it have run (a timer of 0 would wait at least 4 ms once timers nest).
  $zanflySleep: {wake: null, channel: null},
  zanfly_web_sleep__deps: ['$zanflySleep'],
  zanfly_web_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      var done = false;
      var timer = 0;
      function wake() {
        if (done) return;
        done = true;
        if (timer) clearTimeout(timer);
        zanflySleep.wake = null;
        wakeUp();
      }
      if (ms > 0) {
        timer = setTimeout(wake, ms);
      } else {
        if (!zanflySleep.channel) {
          zanflySleep.channel = new MessageChannel();
          zanflySleep.channel.port1.onmessage = function() {
            if (zanflySleep.wake) zanflySleep.wake();
          };
        }
        zanflySleep.channel.port2.postMessage(0);
      }
      zanflySleep.wake = wake;
      // The machine is asleep once this task is done: the page shows what it drew and hands
      // its sound on.
      if (Module['zanflyOnSleep']) Promise.resolve().then(Module['zanflyOnSleep']);
    });
  },
  // The page's clock (page.js sets zanflyNowMs: the audio clock once the sound runs).
  zanfly_web_now_ms: function() {
    return Module['zanflyNowMs'] ? Module['zanflyNowMs']() : performance.now();
  },
  zanfly_web_request_wake__deps: ['$zanflySleep'],
  zanfly_web_request_wake: function() {
    Promise.resolve().then(function() {
      if (zanflySleep.wake) zanflySleep.wake();
    });
  },
  // The in-memory drive as a small hard disk of the period: 2,048-byte clusters, 20 MB, 13 MB
  // free (the runtime's own answer is a made-up 4 GB volume).
  __syscall_statfs64: function(path, size, buf) {
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bsize, '2048', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_frsize, '2048', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_blocks, '10404', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bfree, '6553', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_bavail, '6553', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_files, '512', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_ffree, '480', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_fsid, '42', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_flags, '2', 'i32') }}};
    {{{ makeSetValue('buf', C_STRUCTS.statfs.f_namelen, '255', 'i32') }}};
    return 0;
  },
});
