/** The name of the channel between the window and the engine's workers. */
export const engineChannel = 'pdf-engine';
