// Checks the bridge from inside the shell's own page; every result goes to the host's "report".
const internals = window.__KORVANE_INTERNALS__;
const bridge = window.__KORVANE__;

async function report(name, ok, detail) {
  await internals.invoke('report', { name, ok: !!ok, detail: String(detail ?? '') });
}

async function rejection(promise) {
  try {
    const value = await promise;
    return { resolved: true, value };
  } catch (error) {
    return { resolved: false, error };
  }
}

// The same FNV-1a hash the host's probe computes.
function measure(bytes) {
  let hash = 2166136261;
  for (const b of bytes) hash = Math.imul(hash ^ b, 16777619) >>> 0;
  return { size: bytes.length, hash };
}

function patterned(size, seed) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = (i * 31 + (i >> 11) + seed) & 255;
  return bytes;
}

const sameMeasure = (a, b) => Boolean(a && b && a.size === b.size && a.hash === b.hash);

// Sends one slice to an upload address as the bridge script does; the answer's envelope, or
// null when the address took nothing.
async function sendSlice(address, bytes) {
  const r = await rejection(fetch(address, { method: 'POST', body: bytes, cache: 'no-store' }));
  if (!r.resolved || !r.value.ok) return null;
  return JSON.parse(await r.value.text());
}

const MiB = 1024 * 1024;

const checks = {
  async served_from_scheme() {
    return [location.href === 'korvane://localhost/index.html' && window.isSecureContext,
            `${location.href} secure=${window.isSecureContext}`];
  },
  async secure_context_apis_present() {
    // The page clears service workers and caches, and its crypto needs a secure context.
    const seen = [typeof navigator.serviceWorker, typeof caches, typeof crypto.subtle,
                  typeof WebSocket];
    return [seen.join() === 'object,object,object,function', seen.join()];
  },
  async globals_and_members() {
    const members = ['app', 'core', 'dpi', 'event', 'image', 'menu', 'mocks', 'path', 'tray',
                     'webview', 'webviewWindow', 'window'];
    const missing = members.filter((m) => !(m in bridge));
    const meta = window.__KORVANE_METADATA__;
    if (!meta) return [false, Object.getOwnPropertyNames(window).filter((k) => k.startsWith('__KORVANE')).join()];
    const ok = missing.length === 0 && meta.currentWindow.label === 'main' &&
               meta.currentWebview.label === 'main' && meta.currentWebview.windowLabel === 'main';
    return [ok, `missing=${missing} meta=${JSON.stringify(meta)}`];
  },
  async stored_file_with_type() {
    const reply = await fetch('/data.json');
    const body = await reply.json();
    const type = reply.headers.get('content-type');
    return [reply.status === 200 && body.n === 7 && type.startsWith('application/json'), type];
  },
  async client_route_falls_back_to_index() {
    const reply = await fetch('/orders/42/edit');
    const text = await reply.text();
    return [text.includes('KORVANE-FIXTURE-INDEX') &&
              reply.headers.get('content-type').startsWith('text/html'),
            reply.headers.get('content-type')];
  },
  async missing_file_gets_index() {
    const reply = await fetch('/assets/missing-chunk.js');
    const text = await reply.text();
    return [text.includes('KORVANE-FIXTURE-INDEX'), reply.headers.get('content-type')];
  },
  async host_command_answers() {
    const value = await internals.invoke('echo', { a: 1, b: 'two', skipped: undefined });
    return [JSON.stringify(value) === '{"a":1,"b":"two"}', JSON.stringify(value)];
  },
  async no_arguments_is_empty_object() {
    const value = await internals.invoke('echo');
    return [JSON.stringify(value) === '{}', JSON.stringify(value)];
  },
  async unknown_host_command() {
    const r = await rejection(internals.invoke('get_device_identity'));
    return [!r.resolved && r.error === 'Command get_device_identity not found', r.error];
  },
  async name_differing_in_case_is_unknown() {
    const r = await rejection(internals.invoke('Echo', {}));
    return [!r.resolved && r.error === 'Command Echo not found', r.error];
  },
  async operation_not_granted() {
    const r = await rejection(internals.invoke('plugin:window|show', {}));
    return [!r.resolved && r.error === 'Command plugin:window|show not allowed by ACL', r.error];
  },
  async service_in_wrong_case() {
    const r = await rejection(internals.invoke('plugin:Probe|echo', {}));
    return [!r.resolved && r.error === 'Command plugin:Probe|echo not allowed by ACL', r.error];
  },
  async key_without_operation() {
    const r = await rejection(internals.invoke('plugin:probe', {}));
    return [!r.resolved && r.error === 'Command plugin:probe not allowed by ACL', r.error];
  },
  async granted_service_not_registered() {
    const r = await rejection(internals.invoke('plugin:fs|read_file', { path: '/etc/hostname' }));
    return [!r.resolved && r.error === 'plugin fs not found', r.error];
  },
  async service_call_admitted() {
    const value = await internals.invoke('plugin:probe|echo', { x: [1, 2, 3] });
    return [JSON.stringify(value) === '{"x":[1,2,3]}', JSON.stringify(value)];
  },
  async argument_errors_reach_the_page() {
    const r = await rejection(internals.invoke('plugin:probe|need_text', { value: 5 }));
    return [!r.resolved && r.error === 'invalid args `value` for command `need_text`: expected a string',
            r.error];
  },
  async dropped_call_still_settles() {
    const r = await rejection(internals.invoke('plugin:probe|drop', {}));
    return [!r.resolved && r.error === 'the call ended without an answer', r.error];
  },
  async raw_bytes_both_ways() {
    const answer = await internals.invoke('plugin:probe|reverse', new Uint8Array([1, 2, 3, 250]));
    const bytes = Array.from(new Uint8Array(answer));
    return [answer instanceof ArrayBuffer && bytes.join() === '250,3,2,1', bytes.join()];
  },
  async large_answer_arrives_whole() {
    // Past the size that travels in the reply itself: its text is fetched like bytes.
    const text = 'ab\u2028é"\\'.repeat(50000) + '\u{1F600}';
    const value = await internals.invoke('echo', { text, list: [1, null, 'x'] });
    return [value.text === text && JSON.stringify(value.list) === '[1,null,"x"]',
            `${value.text.length} ${JSON.stringify(value.list)}`];
  },
  // A byte answer waits at an address of the page scheme, which only its call learns; an
  // address nobody was given has nothing.
  // Inline up to 64 KiB, in slices of 1 MiB beyond: each size on either side of those lines
  // arrives whole, through a JSON answer and through a byte answer.
  async byte_arguments_arrive_exactly() {
    const wrong = [];
    for (const size of [0, 1, 65535, 65536, 65537, MiB - 1, MiB, MiB + 1, 2 * MiB + 3]) {
      const bytes = patterned(size, size);
      const seen = await internals.invoke('plugin:probe|measure', bytes);
      const back = new Uint8Array(await internals.invoke('plugin:probe|reverse', bytes));
      let reversed = back.length === size;
      for (let i = 0; reversed && i < size; i++) reversed = back[i] === bytes[size - 1 - i];
      if (!sameMeasure(seen, measure(bytes)) || !reversed) wrong.push(`${size}: ${JSON.stringify(seen)}`);
    }
    return [wrong.length === 0, wrong.join('; ')];
  },
  async byte_argument_forms_arrive_exactly() {
    const whole = patterned(3 * 65536, 5);
    const rows = [
      ['a view into a larger buffer', new Uint8Array(whole.buffer, 7, 2 * 65536), whole.subarray(7, 7 + 2 * 65536)],
      ['an ArrayBuffer', whole.buffer, whole],
      ['a DataView', new DataView(whole.buffer, 65536), whole.subarray(65536)],
      ['an array of numbers', Array.from(whole.subarray(0, 70000)), whole.subarray(0, 70000)],
    ];
    const wrong = [];
    for (const [name, argument, expected] of rows) {
      const seen = await internals.invoke('plugin:probe|measure', argument);
      if (!sameMeasure(seen, measure(expected))) wrong.push(`${name}: ${JSON.stringify(seen)}`);
    }
    return [wrong.length === 0, wrong.join('; ')];
  },
  async byte_argument_is_sent_as_it_was_at_the_call() {
    const bytes = patterned(3 * MiB, 9);
    const expected = measure(bytes);
    const pending = internals.invoke('plugin:probe|measure', bytes);
    bytes.fill(0);
    const seen = await pending;
    return [sameMeasure(seen, expected), JSON.stringify(seen)];
  },
  async large_byte_argument_refusals_keep_their_text() {
    const bytes = patterned(100000, 1);
    const rows = [
      ['plugin:probe|need_text', 'invalid args `value` for command `need_text`: expected a string'],
      ['plugin:window|show', 'Command plugin:window|show not allowed by ACL'],
      ['plugin:fs|read_file', 'plugin fs not found'],
      ['no_such_command', 'Command no_such_command not found'],
    ];
    const wrong = [];
    for (const [cmd, text] of rows) {
      const r = await rejection(internals.invoke(cmd, bytes));
      if (r.resolved || r.error !== text) wrong.push(`${cmd}: ${JSON.stringify(r)}`);
    }
    return [wrong.length === 0, wrong.join('; ')];
  },
  // An upload address goes to one slice of one call in one view.
  async upload_address_is_taken_once() {
    const first = await internals.invoke('open_upload', { size: 5 });
    const middle = await sendSlice(first, new Uint8Array([1, 2]));
    const again = await sendSlice(first, new Uint8Array([3, 4, 5]));
    const next = middle && middle.upload;
    const last = next ? await sendSlice(next, new Uint8Array([3, 4, 5])) : null;
    const replayed = next ? await sendSlice(next, new Uint8Array([6])) : 'no address';
    const whole = measure(new Uint8Array([1, 2, 3, 4, 5]));
    return [typeof next === 'string' && next !== first && again === null && replayed === null &&
              last && sameMeasure(last.ok, whole),
            JSON.stringify([middle, again, last, replayed])];
  },
  async upload_address_made_up_is_refused() {
    const real = await internals.invoke('open_upload', { size: 1 });
    const changed = real.slice(0, -1) + (real.endsWith('0') ? '1' : '0');
    const token = real.slice(real.lastIndexOf('/') + 1);
    const rows = ['/__korvane_upload/0123456789abcdef0123456789abcdef', '/__korvane_upload/',
                  real.slice(0, -1), changed, '/__korvane_upload/' + token.toUpperCase()];
    const taken = [];
    for (const address of rows) {
      if ((await sendSlice(address, new Uint8Array([1]))) !== null) taken.push(address);
    }
    return [taken.length === 0, taken.join()];
  },
  async upload_beyond_its_size_is_refused() {
    const address = await internals.invoke('open_upload', { size: 3 });
    const over = await sendSlice(address, new Uint8Array([1, 2, 3, 4]));
    const after = await sendSlice(address, new Uint8Array([1, 2, 3]));
    return [over && over.err === 'malformed call' && after === null, JSON.stringify([over, after])];
  },
  async upload_address_of_another_view_is_refused() {
    const address = await internals.invoke('open_upload', { size: 3 });
    await internals.invoke('put', { box: 'address', value: address });
    const other = await internals.invoke('take', { box: 'other_view_took' });
    const own = await sendSlice(address, new Uint8Array([7, 8, 9]));
    return [other === false && own && sameMeasure(own.ok, measure(new Uint8Array([7, 8, 9]))),
            JSON.stringify([other, own])];
  },
  async delivery_arguments_are_released() {
    const got = await new Promise((resolve) => {
      const id = internals.transformCallback(resolve, true);
      internals.invoke('deliver_watched', { callback: id });
    });
    const released = await internals.invoke('watched_payload_released');
    return [got && got.watched === true && released === true, JSON.stringify([got, released])];
  },
  async made_up_answer_address_is_refused() {
    const made = await rejection(fetch('/__korvane_reply/0123456789abcdef0123456789abcdef'));
    const bare = await rejection(fetch('/__korvane_reply/'));
    const refused = (r) => !r.resolved || !r.value.ok;
    return [refused(made) && refused(bare), JSON.stringify([made, bare])];
  },
  async script_text_stays_data() {
    const value = await internals.invoke('tricky');
    return [value === '"); throw 1; ("\u2028</script>\u0000end', JSON.stringify(value)];
  },
  async answer_from_worker_thread() {
    const [a, b] = await Promise.all([internals.invoke('from_worker', { value: 'first', delay: 150 }),
                                      internals.invoke('from_worker', { value: 'second', delay: 0 })]);
    return [a.value === 'first' && b.value === 'second' && a.on_main === false && b.on_main === false,
            JSON.stringify([a, b])];
  },
  async channel_in_order() {
    const { Channel } = bridge.core;
    const seen = [];
    const done = new Promise((resolve) => {
      const channel = new Channel();
      channel.onmessage = (message) => {
        seen.push(message instanceof ArrayBuffer ? 'bytes:' + new Uint8Array(message).join('.')
                                                 : message);
        if (message === 'end') resolve();
      };
      internals.invoke('plugin:probe|count', { channel, n: 40 });
    });
    await done;
    const expected = [];
    for (let i = 0; i < 40; i++) expected.push(i === 20 ? 'bytes:9.8.7' : i);
    expected.push('end');
    return [JSON.stringify(seen) === JSON.stringify(expected), JSON.stringify(seen)];
  },
  async host_delivers_to_callback() {
    const got = await new Promise((resolve) => {
      const id = internals.transformCallback(resolve, true);
      internals.invoke('deliver', { callback: id });
    });
    return [got && got.hello === 'page', JSON.stringify(got)];
  },
  async iframe_of_another_origin_is_refused() {
    const port = await internals.invoke('server_port');
    const answer = await new Promise((resolve) => {
      window.addEventListener('message', (e) => resolve(e.data), { once: true });
      const frame = document.createElement('iframe');
      frame.src = `http://127.0.0.1:${port}/frame.html`;
      document.body.appendChild(frame);
    });
    return [answer.internals === false && answer.error === 'Command echo not allowed by ACL',
            JSON.stringify(answer)];
  },
};

// The second web view only tries the address the first one was given.
async function runOtherView() {
  const address = await internals.invoke('take', { box: 'address' });
  const took = (await sendSlice(address, new Uint8Array([1, 2, 3]))) !== null;
  await internals.invoke('put', { box: 'other_view_took', value: took });
}

(async () => {
  if (window.__KORVANE_METADATA__.currentWindow.label === 'other') return runOtherView();
  for (const [name, check] of Object.entries(checks)) {
    try {
      const [ok, detail] = await check();
      await report(name, ok, detail);
    } catch (error) {
      await report(name, false, 'threw ' + String(error));
    }
  }
  // Last: the same view shows an outside page, whose calls must all be refused.
  await internals.invoke('go_remote');
})();
