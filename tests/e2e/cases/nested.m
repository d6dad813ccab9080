% Values nested deep: freed, compared and shown without running out of stack.
c = 1; for k=1:2e5, c = {c}; end
d = c;
clear c
disp(4242)
disp(isequal(d, {d{1}}))
d = 0
s.a = 1; for k=1:2e5, t.a = s; s = t; end
clear t
s
c = 1; for k=1:2e5, c = {c}; end
exit
