// What the installable app's worker (pages/sw.js) uses of its global scope
// beyond the plain worker's: it runs as a service worker. Read only by `tsc`
// through tsconfig.worker.json.

interface WorkerGlobalScope {
  readonly clients: Clients;
  skipWaiting(): Promise<void>;
}
