% Values nested deep, their parts shared or not: freed, compared and shown without
% running out of stack, a shared part compared once.
c = 1; for k=1:2e5, c = {c}; end
d = c;
clear c
disp(4242)
disp(isequal(d, {d{1}}))
d = 0
s.a = 1; for k=1:2e5, t.a = s; s = t; end
clear t
s
c = {}; for k=1:2e5, c = {c, c}; end
clear c
disp(4343)
s = struct(); for k=1:2e5, t = struct(); t.a = s; t.b = s; s = t; end; clear t; clear s
disp(4444)
c = {}; for k=1:40, c = {c, c}; end; d = c;
isequal(c, d)
s = struct(); for k=1:40, t = struct(); t.a = s; t.b = s; s = t; end; isequal(s, t)
c = {NaN}; isequal(c, c)
c = {c, c}; for k=1:40, c = {c, c}; end; isequal(c, c)
c = 1; for k=1:2e5, c = {c}; end
e = {}; for k=1:2e5, e = {e, e}; end
exit
