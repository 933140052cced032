namespace kestrel::game {}
