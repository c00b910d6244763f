// The web edition's page: starts the machine (compiled to WebAssembly), shows its screen on the
// canvas, plays its speaker through an audio worklet and types the keyboard's keys into it.
//
// Flow: the page's own start-up screen asks for a key, and that key (a user's act, which the
// browser requires before any sound) starts the sound, full screen where the browser allows it,
// and the run. With "#now" in the address the run starts at once and stays silent until the
// first key or click. When the program has ended, its restored start-up screen stays and any key
// runs it again. "#test" keeps the frames for the page's tests (window.zanflyTest).
'use strict';

(function () {
  const hash = location.hash.slice(1).split(/[,&]/);
  const startAtOnce = hash.includes('now');
  const testing = hash.includes('test');

  // The canvas holds the adapter's picture pixel for pixel (640x200 or 320x200); the browser
  // widens it to the 4:3 area by nearest neighbour (image-rendering: pixelated), so that each
  // picture is written once and scaled by the compositor.
  const canvas = document.getElementById('screen');
  const note = document.getElementById('note');
  const view = canvas.getContext('2d', {alpha: false, willReadFrequently: testing});

  let machine = null;   // the module
  let state = 'loading';  // 'start' (start-up screen), 'running', 'ended'
  let audio = null;     // {context, node}
  let audioStarting = false;
  const test = {frames: [], errors: [], runs: 0, exitStatus: null, firstPictureMs: null,
                audioReports: []};

  // ---- the screen ----

  // The largest 4:3 area inside the window, in whole device pixels, as the machine fits the
  // monitor's picture; the rest stays black. Laid out once the module is there (until then the
  // canvas shows nothing).
  function layout() {
    if (!machine) return;
    const ratio = window.devicePixelRatio || 1;
    const windowWidth = Math.floor(window.innerWidth * ratio);
    const windowHeight = Math.floor(window.innerHeight * ratio);
    const w = machine._zanfly_monitor_width(windowWidth, windowHeight);
    const h = machine._zanfly_monitor_height(windowWidth, windowHeight);
    canvas.style.width = (w / ratio) + 'px';
    canvas.style.height = (h / ratio) + 'px';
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

  // The machine has gone to sleep: what it drew is shown, what it sounded goes to the worklet.
  function onMachineSleep() {
    feedAudio();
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
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    // Straight from the module's memory: the picture is copied once, into the canvas.
    const pixels = new Uint8ClampedArray(machine.HEAPU8.buffer, at, width * height * 4);
    view.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (testing) keepFrame(width, height, drawnAt);
  }

  // The frame with the machine time at which the machine had drawn it (or, for a blink, at
  // which it is shown).
  function keepFrame(width, height, ms) {
    const data = view.getImageData(0, 0, width, height).data;
    if (state === 'running' && test.firstPictureMs === null && width === 640 && anyLit(data)) {
      test.firstPictureMs = performance.now();  // since the navigation started
    }
    test.frames.push({ms: ms, run: test.runs, state: state, width: width, height: height,
                      data: data});
    if (test.frames.length > 96) test.frames.shift();
  }

  function anyLit(data) {
    for (let i = 0; i < data.length; i += 4) if (data[i] !== 0) return true;
    return false;
  }

  // ---- the sound ----

  function workletUrl() {
    if (typeof zanflyWorkletSource === 'undefined') return 'speaker_worklet.js';
    // A data address: a page opened from disk has no origin that a blob address could share.
    return 'data:text/javascript;base64,' + btoa(zanflyWorkletSource);
  }

  function startAudio() {
    if (audio || audioStarting || typeof AudioWorkletNode === 'undefined') return;
    audioStarting = true;
    const context = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
    context.audioWorklet.addModule(workletUrl()).then(function () {
      const node = new AudioWorkletNode(context, 'zanfly-speaker',
                                        {numberOfInputs: 0, outputChannelCount: [1]});
      node.connect(context.destination);
      node.port.onmessage = function (event) {
        if (event.data === 'due') {
          feedAudio();
        } else {
          test.audioReports.push(event.data);
        }
      };
      audio = {context: context, node: node};
      return context.resume();
    }).catch(function (error) {
      console.warn('zanfly: no sound: ' + error);
    });
  }

  function feedAudio() {
    const count = machine._zanfly_audio();
    if (count === 0 || !audio) return;
    const at = machine._zanfly_audio_samples() >> 2;
    const block = machine.HEAPF32.slice(at, at + count);
    audio.node.port.postMessage(block, [block.buffer]);
  }

  // ---- the keyboard ----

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

  // Hands the keydown to the machine's keyboard model: its physical key (`code`) and the
  // character it types (`key`, when ASCII), with the shift keys and Num Lock.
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

  // A zero-ended string of code page 437 bytes in the module's memory; bytes above 127 come
  // out as the characters of the same number (the tests read only ASCII).
  function bytesAt(at) {
    let text = '';
    for (let i = at; machine.HEAPU8[i] !== 0; ++i) text += String.fromCharCode(machine.HEAPU8[i]);
    return text;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else {
      requestFullscreen();
    }
  }

  function requestFullscreen() {
    const element = document.documentElement;
    if (element.requestFullscreen && !document.fullscreenElement) {
      element.requestFullscreen().catch(function () {});
    }
  }

  function onKeyDown(e) {
    if (reservedByBrowser(e)) return;
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      toggleFullscreen();
      return;
    }
    if (['Shift', 'Control', 'Alt', 'AltGraph', 'CapsLock', 'NumLock', 'Meta'].includes(e.key)) {
      return;
    }
    e.preventDefault();
    userActed();
    if (state === 'start' || state === 'ended') {
      if (state === 'start') requestFullscreen();
      run();
      return;
    }
    if (state !== 'running') return;
    typeKey(e);
  }

  // The first act of the user lets the page's sound start.
  function userActed() {
    startAudio();
    if (audio && audio.context.state === 'suspended') audio.context.resume();
  }

  // ---- the run ----

  function run() {
    state = 'running';
    note.style.visibility = 'hidden';
    test.runs += 1;
    machine.ccall('zanfly_run', 'number', [], [], {async: true}).then(function (status) {
      test.exitStatus = status;
      state = 'ended';
      note.style.visibility = 'visible';
      requestPresent();
    }).catch(function (error) {
      state = 'failed';
      note.textContent = 'The page\'s machine stopped: ' + error;
      note.style.visibility = 'visible';
    });
  }

  function wasmBinary() {
    if (typeof zanflyWasmBase64 === 'undefined') return undefined;
    const text = atob(zanflyWasmBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  window.addEventListener('resize', layout);
  window.addEventListener('keydown', onKeyDown);
  // A click or a touch lets the sound start; on the page's own screens (the start-up screen,
  // the end) it also starts the run, as a key does.
  window.addEventListener('pointerdown', function () {
    userActed();
    if (state === 'start' || state === 'ended') {
      if (state === 'start') requestFullscreen();
      run();
    }
  });
  canvas.addEventListener('dblclick', toggleFullscreen);
  window.addEventListener('error', function (e) { test.errors.push(String(e.message)); });

  const options = {
    printErr: function (text) { console.warn(text); },
    print: function (text) { console.log(text); },
  };
  const binary = wasmBinary();
  if (binary) options.wasmBinary = binary;
  createZanfly(options).then(function (module) {
    machine = module;
    machine.zanflyOnSleep = onMachineSleep;
    layout();
    if (testing) {
      window.zanflyTest = Object.assign(test, {
        machine: machine,
        state: function () { return state; },
        nowMs: function () { return machine._zanfly_now_ms(); },
        // The picture the machine had drawn last at or before machine time `ms` of run `run`.
        pictureAt: function (run, ms) {
          let found = null;
          for (const f of test.frames) if (f.run === run && f.ms <= ms) found = f;
          return found && {ms: found.ms, width: found.width, height: found.height,
                           data: Array.from(found.data)};
        },
        commandScreenText: function () {
          return bytesAt(machine._zanfly_test_command_screen());
        },
        workletUrl: workletUrl,
        reportAudio: function () { if (audio) audio.node.port.postMessage('report'); },
        audioState: function () {
          return audio ? {state: audio.context.state, baseLatency: audio.context.baseLatency,
                          outputLatency: audio.context.outputLatency} : null;
        },
      });
    }
    if (startAtOnce) {
      run();
    } else {
      state = 'start';
      machine._zanfly_show_start_screen();
    }
    requestPresent();
  }).catch(function (error) {
    note.textContent = 'This browser cannot run the page: ' + error;
    note.style.visibility = 'visible';
  });
})();
