// kelvo: the GraphML reader (not written yet).
