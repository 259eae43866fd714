// The application's own settings that the interface shows or hands on; the
// web counterpart of the native side's compiled-in identity.

/** The address that "Contact Support" writes to. */
export const supportEmail = 'support@pagora.app';
