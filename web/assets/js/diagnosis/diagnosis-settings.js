/*
 * Settings of the diagnosis page that are ours to choose: the social-media
 * account handle shown in the reports' follow-us block.
 * No dependencies. Publishes DIAGNOSIS_SETTINGS.
 */
(function () {
  'use strict';

  window.DIAGNOSIS_SETTINGS = Object.freeze({
    followUsHandle: '@quorvex_power',
  });
})();
