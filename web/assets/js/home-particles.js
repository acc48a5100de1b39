// Creates the home page's particle backgrounds, one ParticleEffect per section,
// as soon as the class exists (checked every 50 ms), and destroys four of them
// when the page unloads. Load after the section markup; particle-effect.js may
// load before or after it.
(function () {
  "use strict";

  var SECTIONS = [
    ["servicesParticlesCanvas", "services", { particleCount: 80, color: "rgba(58, 154, 217, 0.3)", sizeRange: [1, 2.5], speedRange: [0.3, 0.4], opacityRange: [0.2, 0.4] }],
    ["companyPicsParticlesCanvas", "company-pics-section", { particleCount: 100, color: "rgba(58, 154, 217, 0.2)", sizeRange: [1, 2.5], speedRange: [0.25, 0.4], opacityRange: [0.15, 0.25] }],
    ["patentsParticlesCanvas", "patents", { particleCount: 130, color: "rgba(7, 91, 158, 0.2)", sizeRange: [1.5, 3], speedRange: [0.35, 0.45], opacityRange: [0.2, 0.35] }],
    ["aiViewsParticlesCanvas", "ai-views", { particleCount: 150, color: "rgba(30, 111, 168, 0.2)", sizeRange: [1, 3], speedRange: [0.4, 0.5], opacityRange: [0.1, 0.3] }],
    ["aiTeamParticlesCanvas", "ai-team", { particleCount: 150, color: "rgba(30, 111, 168, 0.2)", sizeRange: [1, 3], speedRange: [0.4, 0.5], opacityRange: [0.1, 0.3] }],
    ["brandsParticlesCanvas", "brands-partners", { particleCount: 120, color: "rgba(58, 154, 217, 0.2)", sizeRange: [1, 2.5], speedRange: [0.3, 0.4], opacityRange: [0.15, 0.25] }]
  ];
  var DESTROYED_ON_UNLOAD = ["services", "company-pics-section", "patents", "ai-team"];
  var CLASS_POLL_MS = 50;

  var effects = {};

  function createAll() {
    if (typeof window.ParticleEffect !== "function") {
      setTimeout(createAll, CLASS_POLL_MS);
      return;
    }
    SECTIONS.forEach(function (entry) {
      effects[entry[1]] = new window.ParticleEffect(entry[0], entry[1], entry[2]);
    });
  }

  window.addEventListener("beforeunload", function () {
    DESTROYED_ON_UNLOAD.forEach(function (section) {
      if (effects[section]) effects[section].destroy();
    });
  });

  window.KavelHomeParticles = effects;
  createAll();
})();
