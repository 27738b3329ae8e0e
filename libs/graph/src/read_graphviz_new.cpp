// kelvo: the DOT reader (not written yet).
