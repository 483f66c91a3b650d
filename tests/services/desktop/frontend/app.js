// Calls the four services through their page API members and reports each check to the host.
const internals = window.__KORVANE_INTERNALS__;
const bridge = window.__KORVANE__;

const report = (name, ok, detail) =>
  internals.invoke('report', { name, ok: !!ok, detail: String(detail ?? '') });

async function outcome(promise) {
  try {
    return { resolved: true, value: await promise };
  } catch (error) {
    return { resolved: false, error: String(error) };
  }
}

const checks = {
  async members_present() {
    const members = ['clipboardManager', 'dialog', 'notification', 'shell'];
    const missing = members.filter((m) => !(m in bridge));
    return [missing.length === 0, `missing ${missing}`];
  },
  async clipboard_text_round_trip() {
    await bridge.clipboardManager.writeText('SO-0042 ✓');
    const text = await bridge.clipboardManager.readText();
    return [text === 'SO-0042 ✓', text];
  },
  async clipboard_html_gives_its_text() {
    await bridge.clipboardManager.writeHtml('<b>Bold</b>', 'Bold');
    const text = await bridge.clipboardManager.readText();
    return [text === 'Bold', text];
  },
  async clipboard_image_round_trip() {
    const rgba = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 100]);
    await bridge.clipboardManager.writeImage({ width: 2, height: 1, rgba });
    const image = await bridge.clipboardManager.readImage();
    const back = Array.from(await image.rgba());
    return [image.width === 2 && image.height === 1 && back.join() === Array.from(rgba).join(),
            `${image.width}x${image.height} ${back}`];
  },
  async clipboard_cleared_has_no_text() {
    await bridge.clipboardManager.clear();
    const read = await outcome(bridge.clipboardManager.readText());
    return [!read.resolved && read.error === 'the clipboard holds no text', JSON.stringify(read)];
  },
  async clipboard_bad_image_refused() {
    const write = await outcome(bridge.clipboardManager.writeImage({ width: 2, height: 2, rgba: [1] }));
    return [!write.resolved && write.error.includes('width * height * 4 is 16'), JSON.stringify(write)];
  },
  async dialog_wrong_kind_refused() {
    const shown = await outcome(bridge.dialog.message('x', { kind: 'question' }));
    return [!shown.resolved && shown.error.startsWith('invalid args `kind` for command `message`'),
            JSON.stringify(shown)];
  },
  async notification_permission_granted() {
    const granted = await bridge.notification.isPermissionGranted();
    const asked = await bridge.notification.requestPermission();
    return [granted === true && asked === 'granted', `${granted} ${asked}`];
  },
  async notification_channels_in_memory() {
    await bridge.notification.createChannel({ id: 'orders', name: 'Orders' });
    await bridge.notification.createChannel({ id: 'hr', name: 'HR' });
    await bridge.notification.removeChannel('hr');
    const channels = await bridge.notification.channels();
    const pending = await bridge.notification.pending();
    return [JSON.stringify(channels) === '[{"id":"orders","name":"Orders"}]' && pending.length === 0,
            JSON.stringify({ channels, pending })];
  },
  async notification_shown_and_active() {
    const sent = await bridge.notification.sendNotification(
        { id: 5, title: 'Order SO-1', body: 'arrived', extra: { order: 'SO-1' } });
    const active = await bridge.notification.active();
    return [sent === null && active.length === 1 && active[0].id === 5 &&
            active[0].title === 'Order SO-1' && active[0].extra.order === 'SO-1',
            JSON.stringify(active)];
  },
  async notification_click_reaches_listener() {
    let heard;
    const click = new Promise((resolve) => {
      heard = resolve;
    });
    await bridge.notification.onAction((event) => heard(event));
    await internals.invoke('click_last_notification', {});
    const event = await Promise.race(
        [click, new Promise((resolve) => setTimeout(() => resolve('no event'), 5000))]);
    return [event.actionId === 'default' && event.notification && event.notification.id === 5,
            JSON.stringify(event)];
  },
  async notification_removed_from_active() {
    await bridge.notification.removeActive([{ id: 5 }]);
    let active = [];
    for (let i = 0; i < 50; i++) {
      active = await bridge.notification.active();
      if (active.length === 0) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return [active.length === 0, JSON.stringify(active)];
  },
  async shell_refuses_other_schemes() {
    const opened = await outcome(bridge.shell.open('file:///etc/passwd'));
    return [!opened.resolved && opened.error === 'Not allowed to open file:///etc/passwd',
            JSON.stringify(opened)];
  },
  async shell_refuses_a_named_program() {
    const opened = await outcome(bridge.shell.open('https://example.org', 'sh'));
    return [!opened.resolved && opened.error === 'Not allowed to open https://example.org with sh',
            JSON.stringify(opened)];
  },
  async shell_execute_not_granted() {
    const run = await outcome(bridge.core.invoke('plugin:shell|execute', { program: 'sh' }));
    return [!run.resolved && run.error === 'Command plugin:shell|execute not allowed by ACL',
            JSON.stringify(run)];
  },
};

(async () => {
  for (const [name, check] of Object.entries(checks)) {
    try {
      const [ok, detail] = await check();
      await report(name, ok, detail);
    } catch (error) {
      await report(name, false, `threw ${error}`);
    }
  }
  await internals.invoke('done', {});
})();
