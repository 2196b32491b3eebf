// Lets an element marked with the shell's drag-region attribute move the
// window: a primary-button press starts dragging, a double click toggles
// maximising. Remote pages get the window plugin's refusal for both.
(function () {
  'use strict';
  const internals = window.__KESTROVIA_INTERNALS__;
  if (!internals) return;
  const selector = '[data-kestrovia-drag-region]';
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element) || target.closest(selector) === null) return;
    // No text selection under the pointer while the window moves.
    event.preventDefault();
    const command = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    // Refused on a page without a grant: nothing to do then.
    internals.invoke('plugin:window|' + command).catch(() => {});
  });
})();
