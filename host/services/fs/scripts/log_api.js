// Adds the log member to the bridge global; does nothing on a page without the bridge. Each call
// goes to "plugin:log|log"; whether the host takes it is the grant's decision.
(function () {
  'use strict';
  const korvane = window.__KORVANE__;
  if (!korvane) return;

  const LogLevel = Object.freeze({ Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 });

  // The caller's place, taken from the stack: the frame above the log function.
  function callerLocation() {
    const lines = String(new Error().stack || '').split('\n');
    const frame = lines[3] || '';
    const match = /([^\s@(]+):(\d+):\d+\)?\s*$/.exec(frame);
    return match ? { file: match[1], line: Number(match[2]) } : { file: undefined, line: undefined };
  }

  function log(level, message, options) {
    const where = callerLocation();
    const keyValues = {};
    if (options && options.keyValues) {
      for (const [key, value] of Object.entries(options.keyValues)) {
        if (value !== undefined) keyValues[key] = String(value);
      }
    }
    return korvane.core.invoke('plugin:log|log', {
      level: level,
      message: String(message),
      location: options && options.location !== undefined ? String(options.location) : where.file,
      file: options && options.file !== undefined ? String(options.file) : where.file,
      line: options && options.line !== undefined ? options.line : where.line,
      keyValues: keyValues,
    });
  }

  korvane.log = Object.freeze({
    LogLevel: LogLevel,
    trace: (message, options) => log(LogLevel.Trace, message, options),
    debug: (message, options) => log(LogLevel.Debug, message, options),
    info: (message, options) => log(LogLevel.Info, message, options),
    warn: (message, options) => log(LogLevel.Warn, message, options),
    error: (message, options) => log(LogLevel.Error, message, options),
  });
})();
