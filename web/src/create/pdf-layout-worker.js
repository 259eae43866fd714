// The layout worker: pdfmake lays documents out here, away from the window's
// thread. The font files it needs are read by the page (only the page reaches
// the platform) and kept here for the rest of the run.
import { joinPdfs, layoutPdf } from './pdf-layout.js';
import { Transferred, WorkerChannel } from '../core/worker-channel.js';

const fontCache = new Map();
const channel = new WorkerChannel(globalThis, { name: 'layout' });

channel.handle('layout', async ({ request, definition, platform }) => {
  const fontFiles = {
    platform,
    filesExist: (paths) => channel.ask('filesExist', { request, args: [paths] }),
    readFile: (path) => channel.ask('readFile', { request, args: [path] }),
  };
  try {
    const { pdf, missing } = await layoutPdf(definition, fontFiles, fontCache);
    return new Transferred({ pdf, missing }, [pdf.buffer]);
  } catch (error) {
    console.error('Layout failed:', error);
    throw error;
  }
});

channel.handle('join', async ({ pdfs }) => {
  try {
    const pdf = await joinPdfs(pdfs);
    return new Transferred({ pdf, missing: [] }, [pdf.buffer]);
  } catch (error) {
    console.error('Joining failed:', error);
    throw error;
  }
});

channel.ask('ready').catch(() => {});
