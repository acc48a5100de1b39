// Page module framework, part 2: the module loader. Modules are named, declare
// the modules they depend on, and are initialised one after another in
// dependency order; a module that fails is recorded and the others go on.
(function () {
  "use strict";

  function log() { return window.logger || console; }

  class KavelModuleLoader {
    constructor() {
      this.modules = new Map();       // name -> { deps, init }, in registration order
      this.dependencies = new Map();  // name -> Set of dependency names
      this.loaded = new Set();
      this.failed = new Set();
      this.progressCallbacks = [];
    }

    register(name, config) {
      if (this.modules.has(name)) {
        log().warn("⚠️ Module " + name + " is already registered");
        return false;
      }
      var deps = (config && config.deps) || [];
      this.modules.set(name, { deps: deps.slice(), init: config && config.init });
      this.dependencies.set(name, new Set(deps));
      return true;
    }

    // Depth-first walk; meeting a name again on the current path is a cycle.
    checkCircularDependency(name, path, finished) {
      path = path || [];
      finished = finished || new Set();
      var repeatAt = path.indexOf(name);
      if (repeatAt !== -1) {
        throw new Error("Circular dependency detected: " + path.slice(repeatAt).concat(name).join(" -> "));
      }
      if (finished.has(name) || !this.dependencies.has(name)) return;
      path.push(name);
      this.dependencies.get(name).forEach(/** @this {KavelModuleLoader} */ function (dependency) {
        this.checkCircularDependency(dependency, path, finished);
      }, this);
      path.pop();
      finished.add(name);
    }

    async initModule(name) {
      if (this.loaded.has(name) || this.failed.has(name)) return;
      var module = this.modules.get(name);
      if (!module) throw new Error("Module " + name + " not found");

      for (var i = 0; i < module.deps.length; i++) {
        await this.initModule(module.deps[i]);
      }

      if (typeof module.init !== "function") {
        log().warn("⚠️ Module " + name + " has no init function, skipped");
        this.loaded.add(name);
      } else {
        try {
          await module.init();
          this.loaded.add(name);
          log().debug("✅ Module " + name + " initialized");
        } catch (error) {
          this.failed.add(name);
          log().error("❌ Failed to initialize " + name, error);
        }
      }
      this.reportProgress();
    }

    async initAll() {
      var names = Array.from(this.modules.keys());
      names.forEach(/** @this {KavelModuleLoader} */ function (name) { this.checkCircularDependency(name); }, this);
      for (var i = 0; i < names.length; i++) {
        try {
          await this.initModule(names[i]);
        } catch (error) {
          log().error("💥 Error in " + names[i], error);
        }
      }
      return { loaded: Array.from(this.loaded), failed: Array.from(this.failed) };
    }

    onProgress(callback) {
      if (typeof callback === "function") this.progressCallbacks.push(callback);
    }

    reportProgress() {
      var total = this.modules.size;
      var done = this.loaded.size + this.failed.size;
      var record = {
        total: total,
        loaded: this.loaded.size,
        failed: this.failed.size,
        progress: total === 0 ? 100 : Math.round((100 * done) / total)
      };
      this.progressCallbacks.forEach(function (callback) {
        try {
          callback(record);
        } catch (error) {
          log().error("进度回调出错:", error);
        }
      });
    }
  }

  window.KavelModuleLoader = new KavelModuleLoader();
})();
