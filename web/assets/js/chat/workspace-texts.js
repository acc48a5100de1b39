/*
 * Texts of the chat workspace's additions (conversations, export, regenerate,
 * search, code blocks, shortcuts) in both languages, chosen from the
 * document's lang attribute as chat-texts.js does. "{name}" marks a value
 * filled in by workspaceText(key, {name: value}).
 */
(function () {
  'use strict';

  const TEXTS = {
    copyCode: ['复制代码', 'Copy code'],
    copyCodeLabel: ['复制这段代码', 'Copy this code'],
    copied: ['已复制', 'Copied'],
    conversations: ['对话列表', 'Conversations'],
    newConversation: ['新对话', 'New conversation'],
    untitled: ['新对话', 'New conversation'],
    rename: ['重命名', 'Rename'],
    renameLabel: ['对话标题', 'Conversation title'],
    save: ['保存', 'Save'],
    remove: ['删除', 'Delete'],
    removeConfirm: ['确定删除对话“{title}”吗？', 'Delete the conversation "{title}"?'],
    current: ['当前', 'Current'],
    noConversations: ['还没有保存的对话', 'No saved conversations yet'],
    droppedNotice: [
      '已保存的对话超过 {limit} 个，最早的 {count} 个已删除。',
      'More than {limit} saved conversations: the oldest {count} were removed.',
    ],
    storageFull: ['存储空间不足，对话列表未能保存。', 'Storage is full: the conversation list could not be saved.'],
    close: ['关闭', 'Close'],
    exportMenu: ['导出', 'Export'],
    exportMarkdown: ['导出为 Markdown', 'Export as Markdown'],
    exportJson: ['导出为 JSON', 'Export as JSON'],
    exportEmpty: ['当前对话为空，没有可导出的内容。', 'The conversation is empty: nothing to export.'],
    regenerate: ['重新生成', 'Regenerate'],
    regenerateLabel: ['重新生成这个回答', 'Regenerate this answer'],
    previousAnswer: ['上一个回答', 'Previous answer'],
    nextAnswer: ['下一个回答', 'Next answer'],
    search: ['搜索', 'Search'],
    searchLabel: ['在对话中搜索', 'Search the conversations'],
    searchPlaceholder: ['搜索当前及已保存的对话…', 'Search this and saved conversations…'],
    searchNoHits: ['无结果', 'No results'],
    searchCount: ['{index} / {count}', '{index} of {count}'],
    searchPrevious: ['上一个', 'Previous'],
    searchNext: ['下一个', 'Next'],
    searchSaved: ['其他对话中的结果', 'In other conversations'],
    help: ['快捷键', 'Keyboard shortcuts'],
    modelCompare: ['双模型', 'Dual model'],
    modelExpert: ['专家', 'Expert'],
    roleUser: ['问', 'Question'],
    roleAssistant: ['答', 'Answer'],
    shortcutSend: ['发送', 'Send'],
    shortcutNewLine: ['换行', 'New line'],
    shortcutStop: ['停止回答', 'Stop the answer'],
    shortcutNew: ['新对话', 'New conversation'],
    shortcutEditLast: ['编辑上一个问题（输入框为空时）', 'Edit the last question (empty input)'],
    shortcutSearch: ['搜索对话', 'Search conversations'],
  };

  const english = (document.documentElement.getAttribute('lang') || '') === 'en';

  function workspaceText(key, values) {
    const pair = TEXTS[key];
    let result = pair ? pair[english ? 1 : 0] : key;
    if (values) {
      Object.keys(values).forEach(function (name) {
        result = result.split('{' + name + '}').join(String(values[name]));
      });
    }
    return result;
  }

  window.KavelApp = window.KavelApp || {};
  window.KavelApp.workspaceText = workspaceText;
})();
