// The web edition's page: starts the machine (compiled to WebAssembly), shows its screen on the
// canvas, hands its speaker's forecast to the audio worklet and types keys and taps into it.
//
// Flow: the page's own start-up screen asks for a key (a tap on a touch screen), and that act
// (the user's, which the browser requires before any sound) starts the sound, full screen where
// the browser allows it, and then the run, machine time starting with the sound on the audio
// clock. With "#now" in the address the run starts at once, silent, on the page's clock, and
// the sound joins at the first key or tap. When the program has ended, its restored start-up
// screen stays and any key or tap runs it again. A tap or click is the Enter key of the PC.
'use strict';

(function () {
  const hash = location.hash.slice(1).split(/[,&]/);
  const startAtOnce = hash.includes('now');
  // A device whose only pointer is a touch screen: the page speaks of taps there.
  const touchOnly = window.matchMedia !== undefined &&
      matchMedia('(any-pointer: coarse)').matches && !matchMedia('(any-pointer: fine)').matches;
  // What a tap or click types: the PC's Enter key, through the one keyboard model.
  const tapKey = {code: 'Enter', key: ''};
  // How long after its machine time a sample is rendered: a change made just now still reaches
  // the worklet before its samples are (the page sees the context's clock up to a device callback
  // late). The sound follows the picture by this much and the device's own output latency, as
  // the picture follows the machine by up to one display frame.
  const soundMarginMs = 25;

  // The canvas holds the adapter's picture pixel for pixel (640x200 or 320x200); the browser
  // widens it to the 4:3 area by nearest neighbour (image-rendering: pixelated), so that each
  // picture is written once and scaled by the compositor.
  const canvas = document.getElementById('screen');
  const note = document.getElementById('note');
  let hooks = null;  // the tests' view of the page: only in the test build
  let readsBack = false;
  // zanfly-test-begin
  readsBack = hash.includes('test') && !hash.includes('lean');  // the tests keep the frames
  // zanfly-test-end
  const view = canvas.getContext('2d', {alpha: false, willReadFrequently: readsBack});

  let machine = null;    // the module
  let state = 'loading';  // 'start' (start-up screen), 'starting', 'running', 'ended', 'failed'
  let audio = null;      // {context, node} once the worklet runs
  let audioStarting = null;  // the promise of the sound's start
  let fullScreenAsked = false;

  // ---- the clock ----

  // The page's clock in milliseconds: performance.now until the sound runs, the audio context's
  // clock (the position the worklet renders) from then on; continuous across the switch and never
  // going back.
  let clockOffsetMs = 0;
  let clockLastMs = 0;
  let clockOnAudio = false;
  let audioSeenMs = -1;  // the context's time as last seen, and when (performance.now)
  let audioSeenAt = 0;

  // The context's time, which moves by whole callbacks of the device, runs on with the page's
  // between them, for at most 50 ms (a device that stopped stops machine time).
  function audioClockMs() {
    const ms = audio.context.currentTime * 1000;
    const now = performance.now();
    if (ms !== audioSeenMs) {
      audioSeenMs = ms;
      audioSeenAt = now;
    }
    return ms + Math.min(50, now - audioSeenAt);
  }

  function pageClockMs() {
    const source = clockOnAudio ? audioClockMs() : performance.now();
    clockLastMs = Math.max(clockLastMs, source + clockOffsetMs);
    return clockLastMs;
  }

  // From now on the page's clock is the audio clock (the same value at the switch).
  function clockToAudio() {
    if (clockOnAudio) return;
    const before = pageClockMs();
    clockOnAudio = true;
    clockOffsetMs = before - audioClockMs();
  }

  // ---- the screen ----

  // The largest 4:3 area inside the window's safe area (clear of notches and rounded corners),
  // in whole device pixels, as the machine fits the monitor's picture, centred; the rest stays
  // black. Laid out once the module is there (until then the canvas shows nothing).
  const safeArea = document.getElementById('safe-area');
  function layout() {
    if (!machine) return;
    const ratio = window.devicePixelRatio || 1;
    const inset = getComputedStyle(safeArea);
    const px = (v) => parseFloat(v) || 0;
    const left = px(inset.paddingLeft), right = px(inset.paddingRight);
    const top = px(inset.paddingTop), bottom = px(inset.paddingBottom);
    const areaWidth = Math.max(1, window.innerWidth - left - right);
    const areaHeight = Math.max(1, window.innerHeight - top - bottom);
    const w = machine._zanfly_monitor_width(Math.floor(areaWidth * ratio),
                                            Math.floor(areaHeight * ratio));
    const h = machine._zanfly_monitor_height(Math.floor(areaWidth * ratio),
                                             Math.floor(areaHeight * ratio));
    canvas.style.width = (w / ratio) + 'px';
    canvas.style.height = (h / ratio) + 'px';
    canvas.style.left = (left + (areaWidth - w / ratio) / 2) + 'px';
    canvas.style.top = (top + (areaHeight - h / ratio) / 2) + 'px';
  }

  let presentPending = false;
  let blinkTimer = 0;
  let drawnAtMs = null;  // machine time at which the machine had drawn what is to be shown

  // Draws at the next animation frame, once, however often it is asked for: the page asks for
  // frames only when the machine has drawn or the cursor blinks (an animation frame that draws
  // nothing still costs the browser a frame).
  function requestPresent() {
    if (presentPending) return;
    presentPending = true;
    requestAnimationFrame(function () {
      presentPending = false;
      present();
    });
  }

  // The machine has gone to sleep: what it foresaw of its speaker goes to the worklet, what it
  // drew is shown.
  function onMachineSleep() {
    sendForecast();
    if (machine._zanfly_frame_due()) {
      if (drawnAtMs === null) drawnAtMs = machine._zanfly_now_ms();
      requestPresent();
    }
  }

  function present() {
    const drawnAt = drawnAtMs !== null ? drawnAtMs : machine._zanfly_now_ms();
    drawnAtMs = null;
    const drawn = machine._zanfly_frame();
    const blink = machine._zanfly_ms_to_next_blink();
    clearTimeout(blinkTimer);
    if (blink >= 0) blinkTimer = setTimeout(requestPresent, Math.max(1, Math.ceil(blink)));
    if (!drawn) return;
    const width = machine._zanfly_frame_width();
    const height = machine._zanfly_frame_height();
    const at = machine._zanfly_frame_pixels();
    let top = machine._zanfly_frame_changed_top();
    let rows = machine._zanfly_frame_changed_rows();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;  // which clears it
      canvas.height = height;
      top = 0;
      rows = height;
    }
    // Straight from the module's memory: the picture is copied once, into the canvas, and only
    // the rows that changed.
    if (rows > 0) {
      const pixels = new Uint8ClampedArray(machine.HEAPU8.buffer, at, width * height * 4);
      view.putImageData(new ImageData(pixels, width, height), 0, 0, 0, top, width, rows);
    }
    if (hooks) hooks.presented(width, height, drawnAt);
  }

  // ---- the sound ----

  function base64Bytes(text) {
    const chars = atob(text);
    const bytes = new Uint8Array(chars.length);
    for (let i = 0; i < chars.length; ++i) bytes[i] = chars.charCodeAt(i);
    return bytes;
  }

  function workletUrl() {
    if (typeof zanflyWorkletSource === 'undefined') return 'speaker_worklet.js';
    // A data address: a page opened from disk has no origin that a blob address could share.
    return 'data:text/javascript;base64,' + btoa(zanflyWorkletSource);
  }

  // The worklet's synthesiser module, as bytes.
  function synthesiserBytes() {
    if (typeof zanflySynthesiserBase64 !== 'undefined') {
      return Promise.resolve(base64Bytes(zanflySynthesiserBase64));
    }
    return fetch('zanfly_speaker.wasm').then(function (response) {
      if (!response.ok) throw new Error('zanfly_speaker.wasm: ' + response.status);
      return response.arrayBuffer();
    }).then(function (buffer) { return new Uint8Array(buffer); });
  }

  // The forecast of the run since its last stop, for a worklet that joins a run under way.
  let forecast = [];

  // Takes what the machine foresaw since the last call and posts it to the worklet.
  function sendForecast() {
    const count = machine._zanfly_speaker_messages();
    if (count === 0) return;
    const at = machine._zanfly_speaker_messages_at() >> 3;
    const events = machine.HEAPF64.slice(at, at + count);
    for (let i = 0; i < events.length; i += 4) {
      if (events[i] === 2) forecast = [];
      forecast.push(events.subarray(i, i + 4));
    }
    if (audio) audio.node.port.postMessage({events: events}, [events.buffer]);
  }

  // Tells the worklet where the run's machine time 0 is rendered, with what is foreseen already.
  function joinRun() {
    if (!audio || !machine || state !== 'running') return;
    const startMs = machine._zanfly_run_start_ms();
    const contextMs = startMs - clockOffsetMs + soundMarginMs;
    const nowCounts = machine._zanfly_now_ms() * 1193.182;
    forecast = forecast.filter((e) => e[0] === 2 || e[2] > nowCounts);
    const events = new Float64Array(forecast.length * 4);
    forecast.forEach((e, i) => events.set(e, i * 4));
    audio.node.port.postMessage({origin: Math.round(contextMs * audio.context.sampleRate / 1000),
                                 events: events});
  }

  // Starts the sound (once): the worklet with its synthesiser, the context running and its clock
  // moving, then the page's clock on it. Resolves either way; without sound the page runs on.
  function startAudio() {
    if (audioStarting) return audioStarting;
    if (typeof AudioWorkletNode === 'undefined') return (audioStarting = Promise.resolve());
    let context;
    try {
      // 'balanced': Firefox then wakes its audio thread less often (a third less of a core for
      // the page with sound, at the same output latency); Chromium takes it as 'interactive'.
      context = new AudioContext({sampleRate: 48000, latencyHint: 'balanced'});
    } catch (error) {
      console.warn('zanfly: no sound: ' + error);
      return (audioStarting = Promise.resolve());
    }
    const resumed = context.resume();  // within the user's act
    audioStarting = Promise.all([synthesiserBytes(), context.audioWorklet.addModule(workletUrl()),
                                 resumed]).then(function (done) {
      const node = new AudioWorkletNode(context, 'zanfly-speaker',
          {numberOfInputs: 0, outputChannelCount: [1],
           processorOptions: {synthesiser: done[0]}});
      node.connect(context.destination);
      node.port.onmessage = function (event) { if (hooks) hooks.audioReports.push(event.data); };
      return clockMoving(context).then(function () {
        audio = {context: context, node: node};
        clockToAudio();
        joinRun();
      });
    }).catch(function (error) {
      console.warn('zanfly: no sound: ' + error);
    });
    return audioStarting;
  }

  // The sound's start, or a second and a half: a browser without an audio device may never
  // start its context, and the run goes on silent (the sound joins it if it comes later).
  function soundOrSilence() {
    return Promise.race([startAudio(), new Promise((done) => setTimeout(done, 1500))]);
  }

  // Resolves once the context's clock has begun to move (at most a second's wait).
  function clockMoving(context) {
    return new Promise(function (done) {
      const until = performance.now() + 1000;
      (function look() {
        if (context.currentTime > 0 || performance.now() > until) {
          done();
        } else {
          setTimeout(look, 5);
        }
      })();
    });
  }

  // ---- keys and taps ----

  // Shortcuts the page leaves to the browser: leaving, reloading and zooming the page, its
  // full screen, its developer tools and history. They never reach the machine.
  function reservedByBrowser(e) {
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (e.metaKey) return true;
    if (key === 'F5' || key === 'F11' || key === 'F12') return true;
    if (e.ctrlKey && ['w', 't', 'n', 'q', 'r', 'l', 'Tab', 'PageUp', 'PageDown', '+', '-',
                      '=', '0'].includes(key)) return true;
    if (e.ctrlKey && e.shiftKey && ['i', 'j', 'c'].includes(key)) return true;
    if (e.altKey && ['ArrowLeft', 'ArrowRight', 'F4', 'Home'].includes(key)) return true;
    return false;
  }

  // Hands a key to the machine's keyboard model: its physical key (`code`) and the character it
  // types (`key`, when ASCII), with the shift keys and Num Lock.
  function typeKey(e) {
    const at = machine._zanfly_key_event_buffer();
    const key = /^[\x20-\x7e]$/.test(e.key) ? e.key : '';
    const text = e.code.slice(0, 40) + '\0' + key + '\0';
    for (let i = 0; i < text.length; ++i) machine.HEAPU8[at + i] = text.charCodeAt(i);
    // AltGr types its character as it stands: it is neither Ctrl nor Alt of the PC.
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    machine._zanfly_key_event(e.shiftKey ? 1 : 0, e.ctrlKey && !altGraph ? 1 : 0,
                              e.altKey && !altGraph ? 1 : 0,
                              e.getModifierState && e.getModifierState('NumLock') ? 1 : 0);
  }

  // Full screen comes with the user's first act, where the browser allows it, and stays:
  // leaving it is the browser's own (Esc, a gesture).
  function requestFullscreen() {
    if (fullScreenAsked) return;
    fullScreenAsked = true;
    const element = document.documentElement;
    if (element.requestFullscreen && !document.fullscreenElement) {
      element.requestFullscreen().catch(function () {});
    }
  }

  // A key or a tap: on the page's own screens it starts a run (after the sound), in a run it is
  // the program's key (and lets a silent run's sound join).
  function pressed(key) {
    requestFullscreen();
    if (state === 'start' || state === 'ended') {
      state = 'starting';
      soundOrSilence().then(run);
      return;
    }
    if (state !== 'running') return;
    startAudio();
    typeKey(key);
  }

  function onKeyDown(e) {
    if (reservedByBrowser(e)) return;
    if (['Shift', 'Control', 'Alt', 'AltGraph', 'CapsLock', 'NumLock', 'Meta'].includes(e.key)) {
      return;
    }
    e.preventDefault();
    pressed(e);
  }

  function onPointerDown(e) {
    if (e.button !== 0) return;  // a secondary button is no tap
    e.preventDefault();
    pressed(tapKey);
  }

  // ---- the run ----

  function run() {
    state = 'running';
    note.style.visibility = 'hidden';
    forecast = [];
    if (hooks) hooks.runs += 1;
    const done = machine.ccall('zanfly_run', 'number', [], [], {async: true});
    joinRun();  // the run has its machine time 0 now (it sleeps at its first wait)
    done.then(function (status) {
      sendForecast();
      if (hooks) hooks.exitStatus = status;
      state = 'ended';
      note.style.visibility = 'visible';
      requestPresent();
    }).catch(function (error) {
      state = 'failed';
      note.textContent = 'The page\'s machine stopped: ' + error;
      note.style.visibility = 'visible';
    });
  }

  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('pointerdown', onPointerDown);
  // A long press opens no menu; a double tap neither zooms nor selects (see also the style).
  window.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  window.addEventListener('touchstart', function (e) { e.preventDefault(); }, {passive: false});
  window.addEventListener('dblclick', function (e) { e.preventDefault(); });
  note.textContent = touchOnly ? 'The program has ended. Tap the screen to run it again.'
                               : 'The program has ended. Press a key to run it again.';

  // zanfly-test-begin
  // The tests' view of the page ("#test"; the shipped page has none): frames with the machine
  // time they were drawn at, the run's counts, the worklet's reports.
  if (hash.includes('test')) {
    const keepFrames = readsBack;
    hooks = {frames: [], errors: [], runs: 0, exitStatus: null, firstPictureMs: null,
             audioReports: [], touchOnly: touchOnly, soundMarginMs: soundMarginMs,
             presented: function (width, height, ms) {
               if (state === 'running' && hooks.firstPictureMs === null && width === 640 &&
                   anyLit(machine.HEAPU8, machine._zanfly_frame_pixels(), width * height)) {
                 hooks.firstPictureMs = performance.now();  // since the navigation started
               }
               if (!keepFrames) return;
               const data = view.getImageData(0, 0, width, height).data;
               hooks.frames.push({ms: ms, run: hooks.runs, state: state, width: width,
                                  height: height, data: data});
               if (hooks.frames.length > 96) hooks.frames.shift();
             }};
    window.addEventListener('error', function (e) { hooks.errors.push(String(e.message)); });
  }
  function anyLit(bytes, at, pixels) {
    for (let i = 0; i < pixels; ++i) if (bytes[at + 4 * i] !== 0) return true;
    return false;
  }
  // zanfly-test-end

  const options = {
    printErr: function (text) { console.warn(text); },
    print: function (text) { console.log(text); },
    zanflyNowMs: pageClockMs,
  };
  if (typeof zanflyWasmBase64 !== 'undefined') options.wasmBinary = base64Bytes(zanflyWasmBase64);
  createZanfly(options).then(function (module) {
    machine = module;
    machine.zanflyOnSleep = onMachineSleep;
    layout();
    // zanfly-test-begin
    if (hooks) {
      window.zanflyTest = Object.assign(hooks, {
        machine: machine,
        state: function () { return state; },
        nowMs: function () { return machine._zanfly_now_ms(); },
        clockOnAudio: function () { return clockOnAudio; },
        // The picture the machine had drawn last at or before machine time `ms` of run `run`.
        pictureAt: function (run, ms) {
          let found = null;
          for (const f of hooks.frames) if (f.run === run && f.ms <= ms) found = f;
          return found && {ms: found.ms, width: found.width, height: found.height,
                           data: hooks.encode(found.data)};
        },
        // Bytes as base64, which both of the tests' protocols carry quickly.
        encode: function (bytes) {
          let text = '';
          for (let i = 0; i < bytes.length; i += 8192) {
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
          }
          return btoa(text);
        },
        commandScreenText: function () {
          let text = '';
          for (let i = machine._zanfly_test_command_screen(); machine.HEAPU8[i] !== 0; ++i) {
            text += String.fromCharCode(machine.HEAPU8[i]);
          }
          return text;
        },
        workletUrl: workletUrl,
        synthesiserBytes: synthesiserBytes,
        reportAudio: function () { if (audio) audio.node.port.postMessage({report: true}); },
        audioState: function () {
          return audio ? {state: audio.context.state, baseLatency: audio.context.baseLatency,
                          outputLatency: audio.context.outputLatency} : null;
        },
      });
    }
    // zanfly-test-end
    if (startAtOnce) {
      run();
    } else {
      state = 'start';
      machine._zanfly_show_start_screen(touchOnly ? 1 : 0);
    }
    requestPresent();
  }).catch(function (error) {
    note.textContent = 'This browser cannot run the page: ' + error;
    note.style.visibility = 'visible';
  });
})();
