// Placeholder until the folder has its first unit; delete once it does.
