// Keeps libraries whose folder is still empty linkable.
