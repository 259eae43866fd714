// The reader's Voice and Speed menu: the voices of a language (the natural
// ones downloaded, or the system's), then the reading speeds. A choice is
// stored in the read-aloud settings and the reading starts again with it.

import { hasVoices, speeds, voicesFor } from './voice-catalogue.js';

/** System voices listed for a language, at most. */
const systemVoiceLimit = 12;

/** The English name of a language, first letter in upper case; the code when unknown. */
export function languageDisplayName(code) {
  let name = code;
  try {
    name = new Intl.DisplayNames(['en'], { type: 'language' }).of(code) || code;
  } catch {
    name = code;
  }
  return name.charAt(0).toUpperCase() + name.slice(1);
}

/**
 * The items of the Voice and Speed menu.
 * @param {object} reading
 * @param {() => Promise<string>} reading.language the language to offer voices for
 * @param {() => void} reading.restart reads the visible pages again after a choice
 * @param {() => void} reading.showSettings opens the settings
 * @param {{desktop: boolean, settings: object, voicesInstalled: (ids: string[]) => Promise<Map<string, boolean>>}} platform
 * @returns {Promise<import('../core/menu.js').MenuItem[]>}
 */
export async function voiceMenuItems({ language, restart, showSettings }, platform) {
  const { settings } = platform;
  const systemVoices = (await settings.loadSystemVoices()) ?? [];
  const lang = await language();
  const items = [{ header: `Voice · ${languageDisplayName(lang)}` }];
  if (platform.desktop && settings.engine !== 'system' && hasVoices(lang)) {
    const voices = voicesFor(lang);
    const installed = await platform.voicesInstalled(voices.map((voice) => voice.id)).catch(() => new Map());
    const chosen = settings.naturalVoice(lang);
    const present = voices.filter((voice) => installed.get(voice.id) === true);
    for (const voice of present) {
      items.push({
        label: voice.gender ? `${voice.name} (${voice.gender})` : voice.name,
        indent: true,
        checked: voice.id === chosen,
        action: () => {
          settings.setNaturalVoice(lang, voice.id);
          settings.setDeclined(voice.id, false);
          restart();
        },
      });
    }
    if (present.length === 0) items.push({ label: 'No voice downloaded for this language', indent: true, disabled: true });
    items.push({
      label: present.length > 0 ? 'More Voices in Settings…' : 'Download Voices in Settings…',
      indent: true,
      action: () => showSettings(),
    });
  } else {
    const best = settings.bestSystemVoice(lang);
    const matching = systemVoices.filter((voice) => String(voice.lang ?? '').toLowerCase().startsWith(lang)).slice(0, systemVoiceLimit);
    for (const voice of matching) {
      items.push({
        label: voice.name,
        indent: true,
        checked: Boolean(best) && voice.voiceURI === best.voiceURI,
        action: () => {
          settings.setSystemVoice(lang, voice.voiceURI);
          restart();
        },
      });
    }
    if (matching.length === 0) items.push({ label: 'No voice installed for this language', indent: true, disabled: true });
  }
  items.push('separator', { header: 'Speed' });
  const speed = settings.speed;
  for (const value of speeds) {
    items.push({
      label: `${value}×`,
      indent: true,
      checked: value === speed,
      action: () => {
        settings.speed = value;
        restart();
      },
    });
  }
  return items;
}
