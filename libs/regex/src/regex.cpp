// kelvo: the regular-expression engine (not written yet).
