// The globals the page scripts share. The scripts are plain global scripts (no
// modules, no bundler), so each one publishes what it offers on `window`; this
// file tells the type checker what those globals look like. It is read only by
// `tsc` (tsconfig.json at the root) and is never served.
//
// The shared records (configuration, runtime, session client, AI client, the
// KavelApp namespace with its registry, the power-quality metrics and the chat
// state) are typed member by member. A global that one script publishes for
// another to call is typed as a page function unless its shape is shared more
// widely.

/** A function one page script publishes for another; its arguments are the owner's business. */
type PageFunction = (...args: any[]) => any;

/** A namespace one page script publishes; members are checked in the owning script. */
type PageModule = Record<string, any>;

// ---- Page configuration (config.js) -------------------------------------------

interface ProviderConfig {
  baseURL: string;
  endpoint: string;
  model: string;
  /** Only in a direct-call development set-up; the shipped configuration holds no key. */
  apiKey?: string;
}

interface AppConfig {
  deepseek: ProviderConfig;
  alibaba: ProviderConfig;
  /** Absent from the fallback records that some pages write when config.js is missing. */
  app?: { name: string; version: string };
  apiProxy: { enabled: boolean; baseURL: string };
  /** Origin of the product server (build setting); the app client's fallback record has none. */
  productionOrigin?: string;
}

// ---- Runtime record (app-runtime.js) ------------------------------------------

interface KavelRuntime {
  isShellApp: boolean;
  isFileProtocol: boolean;
  isLocalDev: boolean;
  /** The page was served by the product server itself (its own origin is the production one). */
  isProductionOrigin: boolean;
  productionOrigin: string;
  useProductionApi(): boolean;
  authApiBase(): string;
  proxyApiBase(): string;
}

// ---- Session client (authing-auth.js) -----------------------------------------

/** The account record the account service answers with (stored beside the token). */
interface AuthUser {
  id?: number | string;
  email?: string;
  username?: string | null;
  nickname?: string | null;
  phone?: string | null;
  photo?: string;
  created_at?: string;
  last_login_at?: string | null;
  is_member?: boolean;
  subscription_expires_at?: string | null;
  /** Present in log-in and registration answers only. */
  token?: string;
  [field: string]: unknown;
}

interface AuthResult {
  success: boolean;
  message?: string;
  error?: string;
  user?: AuthUser;
}

interface AuthManager {
  token: string | null;
  user: AuthUser | null;
  apiBaseUrl: string;
  init(): void;
  login(identifier: string, password: string, kind?: string): Promise<AuthResult>;
  register(username: string | null, password: string, email: string, phone?: string | null, nickname?: string | null): Promise<AuthResult>;
  logout(): Promise<AuthResult>;
  getCurrentUser(): Promise<AuthUser | null>;
  updateProfile(profileData: Record<string, unknown>): Promise<AuthResult>;
  isAuthenticated(): boolean;
  getToken(): string | null;
  saveToStorage(): void;
  clearAuth(): void;
  updateUI(): void;
  triggerEvent(name: string, detail?: unknown): void;
  safeRedirectTarget(value: unknown): string | null;
}

// ---- AI client (ai_proxy.js) ----------------------------------------------------

/** One entry of a conversation sent to a model: text, or text and image parts. */
interface ChatMessage {
  role: 'system' | 'user' | 'assistant' | string;
  content: string | unknown[];
}

/** One entry of the stored conversation (chat-state.js keeps text only). */
interface ChatHistoryEntry {
  role: 'user' | 'assistant' | string;
  content: string;
}

interface ChatCallOptions {
  model?: string;
  temperature?: number;
  max_tokens?: number;
  [option: string]: unknown;
}

interface AIProxyConfig {
  proxyEnabled: boolean;
  proxyUrl: string;
  timeout: number;
  deepseek: ProviderConfig;
}

interface AIProxyState {
  useWebSearch: boolean;
  pendingImage: string | null;
  isRecording: boolean;
  mediaRecorder: MediaRecorder | null;
  recordedChunks: Blob[];
  speechRecognition: { stop(): void } | null;
  cameraStream: MediaStream | null;
}

type StreamChunkHandler = (text: string, ...rest: any[]) => void;

interface AIProxy {
  config: AIProxyConfig;
  state: AIProxyState;
  callDeepSeek(messages: ChatMessage[], options?: ChatCallOptions): Promise<any>;
  callDeepSeekStream(messages: ChatMessage[], options: ChatCallOptions | undefined, onChunk: StreamChunkHandler, signal?: AbortSignal): Promise<any>;
  callAlibaba(messages: ChatMessage[], options?: ChatCallOptions): Promise<any>;
  callAlibabaStream(messages: ChatMessage[], options: ChatCallOptions | undefined, onChunk: StreamChunkHandler, signal?: AbortSignal): Promise<any>;
  getProxyRoot(): string;
  getChatExtras(): { image: string | null; web_search: boolean };
  toggleWebSearch(): boolean;
  setPendingImage(dataUrl: string | null): void;
  clearPendingImage(): void;
  readFileAsDataUrl(file: Blob | null | undefined): Promise<string>;
  transcribeAudio(blob: Blob): Promise<string>;
  /** True inside the desktop shell's window (its markers, scheme or host). */
  runsInDesktopShell(): boolean;
  /** For the dictation and camera parts of ai_proxy.js. */
  captureDevices: {
    problem(device: 'microphone' | 'camera', error: unknown): string;
    stopTracks(stream: MediaStream | null): void;
  };
  toggleDictation(target?: unknown): void;
  /** Sends a recording to speech-to-text and puts the text into `target` (or the question box). */
  transcribeAndApply(blob: Blob, target?: unknown): Promise<void>;
  openCamera(): Promise<void>;
  closeCamera(): void;
  initSearchEnhancements(): void;
}

// ---- Power-quality metrics (electrical-metrics-config.js) -----------------------

interface TextPair {
  zh: string;
  en: string;
}

interface ElectricalMetric {
  id: string;
  /** Element id stem on the diagnosis page ("temp" for voltage: names of an older tool). */
  uiKey: string;
  /** Telemetry field of the SCADA wall. */
  scadaKey: string;
  name: TextPair;
  labelWithUnit: TextPair;
  unit: string;
  slider: Readonly<{ min: number; max: number; step: number; default: number }>;
  scadaRange: Readonly<{ min: number; max: number; reverse: boolean }>;
  /** The slider's two end labels, the same in both languages. */
  rangeLabels: Readonly<{ zh: readonly string[]; en: readonly string[] }>;
  scadaRangeLabel: TextPair;
  /** Extra label key of the older tool's label tables, where the metric has one. */
  lKeyConc?: string;
  formatReportValue(params: Record<string, unknown> | null | undefined): string;
}

interface ElectricalMetrics {
  METRICS: readonly ElectricalMetric[];
  byUiKey: Readonly<Record<string, ElectricalMetric>>;
  byScadaKey: Readonly<Record<string, ElectricalMetric>>;
  getUiLabel(uiKey: string, lang?: string): string;
  getUiLabelsForLang(lang?: string): Record<string, string>;
  /** Fills both languages of a label table ({ zh, en }) in place. */
  hydrateL(L: { zh?: Record<string, string>; en?: Record<string, string> } | null | undefined): void;
  applyWaterAnalysisLabels(lang?: string): void;
  buildParamsReportHtml(lang: string | undefined, params: Record<string, unknown>): string;
  applyToScadaConfig(cfg: Record<string, any> | null | undefined): void;
  /** 0-100; 50 for an unknown key or a value that is not a number. */
  normalizeScadaScore(scadaKey: string, value: unknown): number;
  normalizeUiScore(uiKey: string, value: unknown): number;
  clampScore(score: number): number;
}

// ---- KavelApp namespace and its registry (utils.js, central-registry.js) --------

interface KavelRegistry {
  functions: Map<string, Function>;
  initialized: Set<string>;
  register(name: string, fn: Function): void;
  execute(name: string, args?: unknown[]): unknown;
  isInitialized(name: string): boolean;
  reset(name: string): void;
  resetAll(): void;
  getInitialized(): string[];
  getRegistered(): string[];
}

/** The chat's own state (chat-state.js); the window accessors read and write it. */
interface ChatState {
  conversationHistory: ChatHistoryEntry[];
  selectedModel: string;
  isCompareMode: boolean;
  currentAbortController: AbortController | null;
  selectedExpert: string | null;
  /** Called with the running answer's controller (null when none runs) whenever it changes. */
  onRunningChange(listener: (controller: AbortController | null) => void): void;
}

/** A failed answer in words (answer-failures.js). */
interface AnswerFailures {
  describe(error: any): { kind: string; sentence: string; detail: string };
  kindOf(error: any): string;
  showIn(content: Element, error: any): HTMLElement;
}

/** Stopping the running answer (answer-control.js). */
interface AnswerControl {
  stop(): boolean;
  isRunning(): boolean;
}

/** What only the chat page's own scripts share. */
interface ChatPageState {
  isUserAtBottom: boolean;
  isAITyping: boolean;
  resendFromMessageId: string | null;
  // The expert meeting (expert-meeting.js).
  isMeetingRunning?: boolean;
  meetingInputPending?: boolean;
  meetingIntroSource?: 'chat' | 'initial';
}

/** One expert of the expert group (expert-texts.js), in the page's language. */
interface ExpertPrompt {
  name: string;
  prompt: string;
}

interface ExpertAvatar {
  emoji: string;
  label: string;
}

// The chat page's parts (web/assets/js/chat/, one script each). Members are
// listed by name so that a misspelt call is caught; their arguments are
// checked inside the owning script.

interface ChatPageFacts {
  english: boolean;
  isAppModePage: () => boolean;
  imagesFolder: () => string;
}

interface ChatDarkMode {
  initDarkMode: PageFunction;
  applyDarkMode: PageFunction;
  toggleDarkMode: PageFunction;
}

interface ExpertChoice {
  chooseExpert: PageFunction;
  restoreExpertChoice: PageFunction;
  isExpertKey: (key: unknown) => boolean;
}

interface ExpertGroup {
  combinedText: PageFunction;
  stripLeadingTitle: PageFunction;
  showFailure: PageFunction;
  proxyAvailable: () => boolean;
  escapeHtml: (text: unknown) => string;
}

interface ChatMeeting {
  sendInMeetingMode: PageFunction;
  bindMeetingControls: PageFunction;
  introShown: PageFunction;
  meetingRecord: PageFunction;
}

interface ExpertTexts {
  options: Record<string, { emoji: string; text: string }>;
  themeNames: Record<string, string>;
  exchange: Record<string, any>;
  meeting: Record<string, any>;
  meetingPrompt: (topic: string, context?: string) => string;
  summaryRequest: (topic: string, context: string) => string;
}

interface MenuPlacement {
  placeMenu: PageFunction;
  applyPlacement: PageFunction;
  clearPlacement: PageFunction;
}

interface ChatRows {
  buildMessageRow: PageFunction;
  newMessageId: () => string;
  expertAvatar: PageFunction;
  messageContentOf: PageFunction;
  typingDots: PageFunction;
  copyButton: PageFunction;
  renderedText: PageFunction;
  addErrorRow: PageFunction;
}

interface ChatModels {
  isQwenConfig: PageFunction;
  proxyIsOn: () => boolean;
  isCancellation: (error: unknown, signal?: AbortSignal | null) => boolean;
  setChatInputEnabled: (enabled: boolean) => void;
  loadingPlaceholder: PageFunction;
  expertGroupLoaded: () => boolean;
}

interface ChatScroll {
  listIsAtEnd: PageFunction;
  scrollToBottom: PageFunction;
  updateScrollButton: PageFunction;
  followNewContent: PageFunction;
  followStreamSoon: PageFunction;
  updateMessageNavigation: PageFunction;
  bindScrollAids: PageFunction;
  bindScrollButton: PageFunction;
}

interface StreamingRender {
  into: PageFunction;
}

interface ChatSuggestions {
  bindSuggestions: PageFunction;
  restartExampleAnimation: PageFunction;
}

interface ChatToolbars {
  bindToolbars: PageFunction;
  closeAllMenus: PageFunction;
  closeMenuOnEscape: PageFunction;
  chooseModel: PageFunction;
  showModelChoice: PageFunction;
}

/**
 * The page framework's namespace. Every member is optional: each page loads
 * only the scripts it needs, and the chat parts exist only on the chat pages.
 */
interface KavelAppNamespace {
  registry?: KavelRegistry;
  // Shared page state and helpers (utils.js).
  state?: PageModule;
  charts?: PageModule;
  initStates?: Record<string, boolean>;
  domCache?: Record<string, any>;
  utils?: PageModule;
  errorHandler?: PageModule;
  checkInitialized?: (name: string) => boolean;
  shouldSkipInitialization?: (name: string) => boolean;
  markInitialized?: (name: string) => void;
  getDOMElement?: (category: string | null, name: string) => any;
  getSliders?: () => Record<string, any>;
  getValueElements?: () => Record<string, any>;
  dependencyChecker?: PageModule;
  updateSliderIconPosition?: (sliderId: string) => void;
  // The chat (chat-state.js and the chat page's parts, one script each).
  chat?: ChatState;
  chatPage?: ChatPageState;
  answerFailures?: AnswerFailures;
  answerControl?: AnswerControl;
  endConversationWithSession?: () => void;
  confirmSessionStillValid?: () => void;
  restoreModelChoice?: () => void;
  resizeChatInput?: PageFunction;
  chatDarkMode?: ChatDarkMode;
  chatMeeting?: ChatMeeting;
  chatModels?: ChatModels;
  chatPageFacts?: ChatPageFacts;
  chatRows?: ChatRows;
  chatScroll?: ChatScroll;
  chatSuggestions?: ChatSuggestions;
  /** The chat page's text in the page's language, by key (chat-texts.js). */
  chatText?: (key: string) => string;
  chatToolbars?: ChatToolbars;
  expertChoice?: ExpertChoice;
  expertGroup?: ExpertGroup;
  expertTexts?: ExpertTexts;
  menuPlacement?: MenuPlacement;
  streamingRender?: StreamingRender;
  // The chat workspace's additions (rich answers, conversations, export, regenerate, search).
  /** A text of the additions in the page's language, with "{name}" values filled in (workspace-texts.js). */
  workspaceText?: (key: string, values?: Record<string, string | number>) => string;
  richMarkdown?: PageModule;
  conversationStore?: PageModule;
  conversations?: PageModule;
  workspaceBar?: PageModule;
  chatExport?: PageModule;
  regenerate?: PageModule;
  chatSearch?: PageModule;
}

// ---- Window ---------------------------------------------------------------------

/** Hidden characters of model answers shown as codes (visible-controls.js). */
interface MarkdownOptions {
  /** $…$ is a formula, through KaTeX. */
  formulas?: boolean;
  /** **…** only; single * and _ stay as written. */
  boldOnly?: boolean;
  /** A line end inside a paragraph is a line break. */
  breaks?: boolean;
}

/** The page set's one Markdown path (answer-markdown.js). */
interface KavelMarkdown {
  toHtml(text: string, options?: MarkdownOptions): string;
  inlineHtml(text: string, options?: MarkdownOptions): string;
  toFragment(text: string, options?: MarkdownOptions): DocumentFragment;
  formulaHtml(tex: string, display: boolean): string;
}

interface KavelText {
  showHiddenControls(text: string): string;
}

interface Window {
  APP_CONFIG: AppConfig;
  KavelText?: KavelText;
  KavelMarkdown: KavelMarkdown;
  KavelRuntime: KavelRuntime;
  AuthManager: AuthManager;
  AIProxy: AIProxy;
  KavelApp: KavelAppNamespace;
  ElectricalMetrics: ElectricalMetrics;
  ELECTRICAL_METRICS_UI: readonly ElectricalMetric[];
  ELECTRICAL_METRICS_CONFIG: Record<string, unknown>;

  // Chat state through its window accessors (chat-state.js).
  conversationHistory: ChatHistoryEntry[];
  selectedModel: string;
  isCompareMode: boolean;
  currentAbortController: AbortController | null;

  // Cached drawing layers of the sandbox canvas (canvas-layer.js).
  CanvasLayer: new () => {
    canvas: HTMLCanvasElement;
    key: string | null;
    update(key: string, target: CanvasRenderingContext2D, paint: (ctx: CanvasRenderingContext2D) => void): boolean;
    paint(target: CanvasRenderingContext2D, paint: (ctx: CanvasRenderingContext2D) => void): void;
    fits(target: CanvasRenderingContext2D): boolean;
    drawOnto(ctx: CanvasRenderingContext2D): void;
  };

  // Markers the desktop shell may set.
  __QUORVEX__?: unknown;
  __QUORVEX_INTERNALS__?: unknown;
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void }> };

  // Browser libraries served from assets/vendor.
  Chart: any;
  pdfjsLib: any;
  marked: any;
  DOMPurify: any;
  katex: any;
  emailjs: any;
  SpeechRecognition?: any;
  webkitSpeechRecognition?: any;

  // Namespaces published by one script for the others.
  logger: Pick<Console, 'log' | 'warn' | 'error' | 'debug'>;
  EventBinder: PageModule;
  KavelModuleLoader: PageModule;
  KavelFormChecks: PageModule;
  KavelBrandsPartners: PageModule;
  KavelHomeParticles: PageModule;
  KavelHomeWidgets: PageModule;
  KavelInfoCards: PageModule;
  KavelServiceForm: PageModule;
  KavelSiteNavigation: PageModule;
  KAVEL_APP_BRAND: string;
  EmailSender: PageModule;
  EMAIL_CONFIG: PageModule;
  ParticleEffect: any;
  /** canvas-layer.js: an offscreen canvas repainted only when its key or size changes. */
  CanvasLayer: any;
  DeepSeekWaterAnalyzer: any;
  DIAGNOSIS_SETTINGS: PageModule;
  DiagnosisAnswers: PageModule;
  DiagnosisEvaluation: PageModule;
  DiagnosisMarkdown: PageModule;
  DiagnosisReportView: PageModule;
  DiagnosisReports: PageModule;
  DiagnosisTexts: PageModule;
  DiagnosisVideo: PageModule;
  ALIBABA_AI_CONFIG: PageModule;
  DEEPSEEK_AI_CONFIG: PageModule;
  EXPERT_AVATAR: Record<string, ExpertAvatar>;
  EXPERT_SYSTEM_PROMPTS: Record<string, ExpertPrompt>;
  MEETING_ORDER: string[];

  // Run-once guards of the feature scripts.
  __kavelMobileMenuInited?: boolean;
  __kavelPatentCardFlipInited?: boolean;
  __kavelVideoPlayerInited?: boolean;

  // Functions the page scripts publish for each other and for inline handlers.
  addExpertMessageWithThinking: PageFunction;
  addMessage: PageFunction;
  applyExpertInputTheme: PageFunction;
  applyKavelAppBranding: PageFunction;
  callAlibabaAI: PageFunction;
  callDualModelCompare: PageFunction;
  callExpertWithThinking: PageFunction;
  callMeetingSummaryWithThinking: PageFunction;
  callSingleModel: PageFunction;
  clearMeetingInputMode: PageFunction;
  closePDFViewer: PageFunction;
  createModelCard: PageFunction;
  debouncedSendMessage: PageFunction;
  enterMeetingInputMode: PageFunction;
  escapeHtml: (text: unknown) => string;
  executeMeetingFromIntro: PageFunction;
  fixMultipleScrollbars: PageFunction;
  getAIConfig: PageFunction;
  getAnimalName: PageFunction;
  getLatinName: PageFunction;
  initAnimalSelection: PageFunction;
  initCharts: PageFunction;
  initMobileMenu: PageFunction;
  initPatentCardFlip: PageFunction;
  initVideoPlayer: PageFunction;
  initWaterAnalysisAnimation: PageFunction;
  isMobile: PageFunction;
  isProduction: PageFunction;
  isWeChatBrowser: PageFunction;
  loadHistory: () => boolean;
  nextPDFPage: PageFunction;
  openPDFViewer: PageFunction;
  performClearChat: PageFunction;
  performSearch: PageFunction;
  prevPDFPage: PageFunction;
  removeTypingIndicator: PageFunction;
  renderMarkdown: (text: string) => string;
  resolveMeetingTopic: PageFunction;
  resolveModelLogoSrc: PageFunction;
  resolveOutgoingQuery: PageFunction;
  runMeeting: PageFunction;
  saveHistory: () => void;
  searchPageSubmitFromVoice: PageFunction;
  sendMessage: PageFunction;
  showMeetingIntroModal: PageFunction;
  showTypingIndicator: PageFunction;
  startMeetingFromChat: PageFunction;
  streamModelResponse: PageFunction;
  switchToChatMode: PageFunction;
  syncExpertToolbarDisplay: PageFunction;
  updateChart: PageFunction;
  updateParameterStatus: PageFunction;
  updateValueDisplay: PageFunction;
  validateNumber: PageFunction;
}

interface Navigator {
  /** iOS home-screen web apps. */
  standalone?: boolean;
}
