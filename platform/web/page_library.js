// The page side of the browser platform layer (an Emscripten JS library:
// each function here is an extern "C" function of platform/web/*.cpp).
mergeInto(LibraryManager.library, {
  $MoxaPage: {
    audio: [],
    glueError: '',
    // Frames until an error check asks WebGL again (see moxa_gl_create_context).
    framesToErrorCheck: 0,
    // The state the frame's end changes and puts back, kept as it is set
    // (asking WebGL for it is a round trip to the GPU process).
    tracked: {mask: [true, true, true, true], clear: [0, 0, 0, 0], scissor: false},
    track: function(ctx) {
      var state = MoxaPage.tracked;
      var colorMask = ctx.colorMask.bind(ctx), clearColor = ctx.clearColor.bind(ctx);
      var enable = ctx.enable.bind(ctx), disable = ctx.disable.bind(ctx);
      ctx.colorMask = function(r, g, b, a) { state.mask = [r, g, b, a]; colorMask(r, g, b, a); };
      ctx.clearColor = function(r, g, b, a) { state.clear = [r, g, b, a]; clearColor(r, g, b, a); };
      ctx.enable = function(cap) { if (cap === ctx.SCISSOR_TEST) state.scissor = true; enable(cap); };
      ctx.disable = function(cap) { if (cap === ctx.SCISSOR_TEST) state.scissor = false; disable(cap); };
    },
    // The pictures handed over and decoded: {bytes, width, height, rgba}.
    pictures: [],
    pending: 0,
    prepare: function(bytes) {
      var copy = new Uint8Array(bytes);
      MoxaPage.pending += 1;
      return createImageBitmap(new Blob([copy], {type: 'image/jpeg'})).then(function(bitmap) {
        var canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        var context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        var rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        MoxaPage.pictures.push({bytes: copy, width: bitmap.width, height: bitmap.height, rgba: rgba});
      }).catch(function() {
        // Not a picture the browser reads: DecodeJpeg reports it.
      }).then(function() { MoxaPage.pending -= 1; });
    },
    data: {asked: false, state: 0, error: ''},
    // A file stored with its rows filtered as PNG does (web/pack_data.py):
    // `header` bytes as they are, `rows` rows of a filter type byte and
    // `rowBytes` bytes, then the rest as it is. Answers the file's own bytes,
    // or null when the stored bytes do not hold what the entry says.
    unfilterRows: function(stored, header, rowBytes, step, rows) {
      var sizes = [header, rowBytes, step, rows];
      if (!sizes.every(Number.isInteger) || header < 0 || rowBytes <= 0 || step < 1 || step > 4 || rows <= 0 ||
          header + rows * (rowBytes + 1) > stored.length) return null;
      var out = new Uint8Array(stored.length - rows);
      out.set(stored.subarray(0, header));
      var from = header, to = header;
      for (var y = 0; y < rows; ++y, from += rowBytes + 1, to += rowBytes) {
        var kind = stored[from], up = to - rowBytes, hasUp = y > 0;
        if (kind > 4) return null;
        for (var x = 0; x < rowBytes; ++x) {
          var left = x >= step ? out[to + x - step] : 0, above = hasUp ? out[up + x] : 0;
          var corner = hasUp && x >= step ? out[up + x - step] : 0, predicted = 0;
          if (kind === 1) predicted = left;
          else if (kind === 2) predicted = above;
          else if (kind === 3) predicted = (left + above) >> 1;
          else if (kind === 4) {
            var guess = left + above - corner;
            var toLeft = Math.abs(guess - left), toAbove = Math.abs(guess - above), toCorner = Math.abs(guess - corner);
            predicted = toLeft <= toAbove && toLeft <= toCorner ? left : toAbove <= toCorner ? above : corner;
          }
          out[to + x] = (stored[from + 1 + x] + predicted) & 255;
        }
      }
      out.set(stored.subarray(from), to);
      return out;
    },
    // The package: a 4-byte little-endian index size, the index (JSON,
    // [[name, size], ...], or [name, size, "rows", ...] for a file whose
    // rows are filtered, see unfilterRows), then the files' stored bytes in
    // the index's order. It comes from the network: every name and size is
    // checked against the package before a byte is taken.
    unpack: function(bytes) {
      var fail = function(why) { throw new Error('the data package is damaged: ' + why); };
      if (bytes.length < 4) fail('shorter than its header');
      var indexSize = (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24) >>> 0;
      if (indexSize > bytes.length - 4) fail('its index runs past its end');
      var index;
      try {
        index = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + indexSize)));
      } catch (e) {
        fail('its index is not readable');
      }
      if (!Array.isArray(index)) fail('its index is not a list');
      var at = 4 + indexSize, files = [];
      index.forEach(function(entry) {
        var name = Array.isArray(entry) ? entry[0] : null, size = Array.isArray(entry) ? entry[1] : null;
        if (typeof name !== 'string' || !/^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/.test(name)) fail('a bad file name');
        if (!Number.isInteger(size) || size < 0 || size > bytes.length - at) fail(name + ' runs past its end');
        var stored = bytes.subarray(at, at + size);
        if (entry.length > 2) {
          if (entry[2] !== 'rows' || entry.length !== 7) fail(name + ' is stored in a way this page does not know');
          stored = MoxaPage.unfilterRows(stored, entry[3], entry[4], entry[5], entry[6]);
          if (!stored) fail(name + "'s filtered rows do not fit it");
        }
        files.push({name: name, bytes: stored});
        at += size;
      });
      if (at !== bytes.length) fail('bytes after its last file');
      var pictures = [];
      files.forEach(function(file) {
        FS.writeFile('/' + file.name, file.bytes);
        if (/\.jpe?g$/i.test(file.name)) pictures.push(MoxaPage.prepare(file.bytes));
      });
      return Promise.all(pictures);
    },
    text: function(ptr) { return ptr ? UTF8ToString(ptr) : ''; },
    string: function(text) {
      var size = lengthBytesUTF8(text) + 1;
      var ptr = _malloc(size);
      stringToUTF8(text, ptr, size);
      return ptr;
    },
  },

  // --- the page's address and hooks ---
  moxa_page_query__deps: ['$MoxaPage'],
  moxa_page_query: function(name) {
    var params = new URLSearchParams(location.search);
    var key = MoxaPage.text(name);
    return params.has(key) ? MoxaPage.string(params.get(key)) : 0;
  },
  moxa_page_debug__deps: ['$MoxaPage'],
  moxa_page_debug: function(text) { console.log(MoxaPage.text(text)); },
  moxa_page_error__deps: ['$MoxaPage'],
  moxa_page_error: function(caption, text) {
    var line = MoxaPage.text(caption) + ': ' + MoxaPage.text(text);
    console.error(line);
    if (Module['onMessage']) Module['onMessage'](line);
  },
  moxa_page_loading_shown: function() { if (Module['onLoadingShown']) Module['onLoadingShown'](); },
  moxa_page_frame: function(frame, time) { if (Module['onFrame']) Module['onFrame'](frame, time); },
  moxa_page_ended: function(status) { if (Module['onEnded']) Module['onEnded'](status); },

  // --- the canvas and its WebGL context ---
  // The page may then fit the canvas to its place (Module.fitCanvas).
  moxa_canvas_set_size: function(width, height) {
    Module['canvas'].width = width;
    Module['canvas'].height = height;
    if (Module['fitCanvas']) Module['fitCanvas']();
  },
  moxa_canvas_width: function() { return Module['canvas'].width; },
  moxa_canvas_height: function() { return Module['canvas'].height; },
  // Made through Browser.createContext, which also runs the fixed-function
  // emulation's set-up for the new context. The emulation sets constant
  // vertex attributes for every texture unit it knows, past the attribute
  // count a WebGL context has; WebGL answers those with GL_INVALID_VALUE,
  // which the program would take for its own error, so they are dropped.
  // A new shader of the emulation (made on the first draw in a new state)
  // sets the colour attribute to white, losing the current colour of
  // glColor: it is put back before the draw.
  moxa_gl_create_context__deps: ['$Browser', '$MoxaPage', '$GLImmediate'],
  moxa_gl_create_context: function(alpha, depth, stencil) {
    var attributes = {alpha: !!alpha, depth: !!depth, stencil: !!stencil, antialias: false,
                      premultipliedAlpha: true, preserveDrawingBuffer: false};
    var probe = document.createElement('canvas');
    if (!window.WebGLRenderingContext || !(probe.getContext('webgl') || probe.getContext('experimental-webgl'))) {
      MoxaPage.glueError = 'this browser offers no WebGL (it may be switched off in its settings)';
      return 0;
    }
    var ctx = Browser.createContext(Module['canvas'], true, true, attributes);
    if (!ctx) {
      MoxaPage.glueError = 'the browser refused a WebGL context for the canvas';
      return 0;
    }
    var createRenderer = GLImmediate.createRenderer;
    GLImmediate.createRenderer = function() {
      var renderer = createRenderer.apply(GLImmediate, arguments);
      ctx.vertexAttrib4fv(GLImmediate.COLOR, GLImmediate.clientColor);
      return renderer;
    };
    // A WebGL getError is a round trip to the browser's GPU process that
    // waits until it has carried out every call before it: the frame's
    // script then waits for the drawing of the frame before it (software
    // WebGL: most of a frame's time) instead of running beside it. The
    // program checks dozens of times a frame, so only the first check of
    // one frame in 60 asks WebGL (error flags stay set until asked, so no
    // error is lost: it is reported up to a second late, at that check's
    // label), unless the page's address has "checkgl" or "debug" (every
    // check asks).
    var params = new URLSearchParams(location.search);
    if (!params.has('checkgl') && !params.has('debug')) {
      var getError = ctx.getError.bind(ctx);
      ctx.getError = function() {
        if (MoxaPage.framesToErrorCheck > 0) return 0;
        MoxaPage.framesToErrorCheck = 60;
        return getError();
      };
    }
    MoxaPage.track(ctx);
    var attribs = ctx.getParameter(ctx.MAX_VERTEX_ATTRIBS);
    var vertexAttrib4f = ctx.vertexAttrib4f.bind(ctx);
    ctx.vertexAttrib4f = function(index, x, y, z, w) { if (index < attribs) vertexAttrib4f(index, x, y, z, w); };
    return 1;
  },
  moxa_gl_glue_error__deps: ['$MoxaPage'],
  moxa_gl_glue_error: function() { return MoxaPage.string(MoxaPage.glueError); },
  // The page shows through wherever the drawing buffer's alpha is below 1,
  // so every frame ends with alpha 1 written over the whole buffer.
  moxa_gl_present__deps: ['$MoxaPage'],
  moxa_gl_present: function() {
    if (MoxaPage.framesToErrorCheck > 0) MoxaPage.framesToErrorCheck -= 1;
    var gl = Module.ctx;
    if (!gl) return;
    // Taken before the calls below, which go through the tracking too.
    var mask = MoxaPage.tracked.mask, clear = MoxaPage.tracked.clear, scissor = MoxaPage.tracked.scissor;
    if (scissor) gl.disable(gl.SCISSOR_TEST);
    gl.colorMask(false, false, false, true);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.colorMask(mask[0], mask[1], mask[2], mask[3]);
    gl.clearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) gl.enable(gl.SCISSOR_TEST);
  },
  moxa_screen_width: function() { return screen.width || 0; },
  moxa_screen_height: function() { return screen.height || 0; },
  moxa_fullscreen: function() { return document.fullscreenElement ? 1 : 0; },
  // Asks for fullscreen on the canvas's frame (browsers grant it only while
  // handling a key press or a click); false when the browser refuses at once.
  moxa_set_fullscreen: function(on) {
    var target = Module['canvas'].parentElement || Module['canvas'];
    try {
      if (on && !document.fullscreenElement) target.requestFullscreen().catch(function() {});
      if (!on && document.fullscreenElement) document.exitFullscreen().catch(function() {});
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // --- keys ---
  moxa_listen_keys: function(callback) {
    window.addEventListener('keydown', function(event) {
      var key = event.key.length === 1 ? event.key.toLowerCase().charCodeAt(0) : 0;
      var named = {'Escape': 27, 'F11': 0x40000044, 'Enter': 13, 'ArrowLeft': 0x40000050,
                   'ArrowRight': 0x4000004F, 'Home': 0x4000004A, 'End': 0x4000004D, 'Backspace': 8,
                   'Tab': 9, 'F1': 0x4000003A};
      if (event.key in named) key = named[event.key];
      if (key === 0) return;
      // The browser's own uses of these keys (fullscreen, help, focus) would take them away.
      if (key === 0x40000044 || key === 0x4000003A || key === 9) event.preventDefault();
      {{{ makeDynCall('viiii', 'callback') }}}(key, event.shiftKey ? 1 : 0, event.altKey ? 1 : 0, event.repeat ? 1 : 0);
    });
  },

  // --- the soundtrack through an <audio> element ---
  moxa_audio_available: function() { return typeof Audio !== 'undefined' ? 1 : 0; },
  moxa_audio_create__deps: ['$MoxaPage', '$FS'],
  moxa_audio_create: function(path) {
    try {
      var bytes = FS.readFile(MoxaPage.text(path));
      var element = new Audio(URL.createObjectURL(new Blob([bytes], {type: 'audio/mpeg'})));
      element.preload = 'auto';
      MoxaPage.audio.push(element);
      Module['soundtrack'] = element;
      return MoxaPage.audio.length;
    } catch (e) {
      return 0;
    }
  },
  moxa_audio_play__deps: ['$MoxaPage'],
  moxa_audio_play: function(handle, seconds) {
    var element = MoxaPage.audio[handle - 1];
    if (!element) return 0;
    element.currentTime = seconds;
    var started = element.play();
    if (started) started.catch(function(e) { console.log('The soundtrack did not start: ' + e.message); });
    return 1;
  },
  moxa_audio_position__deps: ['$MoxaPage'],
  moxa_audio_position: function(handle) {
    var element = MoxaPage.audio[handle - 1];
    return element ? element.currentTime : 0;
  },
  moxa_audio_playing__deps: ['$MoxaPage'],
  moxa_audio_playing: function(handle) {
    var element = MoxaPage.audio[handle - 1];
    return element && !element.paused && !element.ended ? 1 : 0;
  },
  moxa_audio_seek__deps: ['$MoxaPage'],
  moxa_audio_seek: function(handle, seconds) {
    var element = MoxaPage.audio[handle - 1];
    if (!element) return 0;
    element.currentTime = seconds;
    return 1;
  },
  moxa_audio_pause__deps: ['$MoxaPage'],
  moxa_audio_pause: function(handle, paused) {
    var element = MoxaPage.audio[handle - 1];
    if (!element) return 0;
    if (paused) element.pause(); else element.play().catch(function() {});
    return 1;
  },
  moxa_audio_stop_all__deps: ['$MoxaPage'],
  moxa_audio_stop_all: function() { MoxaPage.audio.forEach(function(element) { element.pause(); }); },
  moxa_audio_free_all__deps: ['$MoxaPage'],
  moxa_audio_free_all: function() {
    MoxaPage.audio.forEach(function(element) { element.pause(); URL.revokeObjectURL(element.src); });
    MoxaPage.audio = [];
  },

  // --- JPEG pictures, decoded by the browser ---
  // A browser decodes pictures only asynchronously: each picture is handed
  // over first (moxa_prepare_picture; the data package's JPEG files as it is
  // unpacked), and once none is pending a picture is found by its bytes among
  // them and handed over as RGBA (null: not among them).
  moxa_prepare_picture__deps: ['$MoxaPage'],
  moxa_prepare_picture: function(data, size) { MoxaPage.prepare(HEAPU8.subarray(data, data + size)); },
  moxa_pictures_pending__deps: ['$MoxaPage'],
  moxa_pictures_pending: function() { return MoxaPage.pending; },
  moxa_decode_prepared_picture__deps: ['$MoxaPage', 'malloc'],
  moxa_decode_prepared_picture: function(data, size, widthOut, heightOut) {
    var bytes = HEAPU8.subarray(data, data + size);
    for (var p = 0; p < MoxaPage.pictures.length; ++p) {
      var picture = MoxaPage.pictures[p];
      if (picture.bytes.length !== size) continue;
      var same = true;
      for (var i = 0; i < size && same; ++i) same = picture.bytes[i] === bytes[i];
      if (!same) continue;
      var ptr = _malloc(picture.rgba.length);
      HEAPU8.set(picture.rgba, ptr);
      HEAP32[widthOut >> 2] = picture.width;
      HEAP32[heightOut >> 2] = picture.height;
      return ptr;
    }
    return 0;
  },

  // --- the data package ---
  // The page starts fetching it before its code (Module.dataPackage, a
  // promise of the unpacked bytes); the first question after the program
  // has started puts its files in the file system's root, prepares its JPEG
  // pictures, calls Module.onDataLoaded, and only then answers 1 (ready).
  // -1: it could not be had, or it is not a well-formed package.
  moxa_page_data_state__deps: ['$MoxaPage', '$FS'],
  moxa_page_data_state: function() {
    var data = MoxaPage.data;
    if (!data.asked) {
      data.asked = true;
      Promise.resolve(Module['dataPackage'] || Promise.reject(new Error('the page fetches no data package')))
        .then(function(bytes) { return MoxaPage.unpack(new Uint8Array(bytes)); })
        .then(function() {
          if (Module['onDataLoaded']) Module['onDataLoaded']();
          data.state = 1;
        })
        .catch(function(e) {
          data.error = e && e.message ? e.message : String(e);
          data.state = -1;
        });
    }
    return data.state;
  },
  moxa_page_data_error__deps: ['$MoxaPage'],
  moxa_page_data_error: function() { return MoxaPage.string(MoxaPage.data.error); },
  moxa_page_step_time: function(ms) { if (Module['onStepTime']) Module['onStepTime'](ms); },
  moxa_page_mark__deps: ['$MoxaPage'],
  moxa_page_mark: function(name) { if (Module['onMark']) Module['onMark'](MoxaPage.text(name)); },
});
